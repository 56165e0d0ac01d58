// Ad networks that do what a test or the driver tells them: loads succeed or
// fail on command, a video is watched to the end or closed early on command,
// and events can be delivered from another thread. Banners are real UI
// objects (a top canvas above every scene), so a run can ask whether one is
// showing, how big it is and where.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ads/AdSdk.h"
#include "platform/core/Component.h"
#include "platform/core/GameObject.h"

namespace qv {

/// Size and placement of a banner, on its UI object.
class BannerInfo : public Component {
  QV_COMPONENT(BannerInfo)
 public:
  std::string unitId;
  Vec3 size;             ///< width, height in pixels
  std::string position;  ///< "top", "top-left", "bottom-right", ...
};

/// A banner drawn as a UI object on the ads canvas.
class ObjectBanner : public BannerView {
 public:
  ObjectBanner(const std::string& unitId, AdSize size, AdPosition pos);
  ~ObjectBanner() override;
  void LoadAd(const AdRequest& request) override;
  void Hide() override;
  void Destroy() override;
  bool visible() const override;
  AdSize size() const override { return size_; }
  AdPosition position() const override { return pos_; }
  const std::string& unitId() const override { return unit_; }

  /// The load finished (the network's answer).
  void finishLoad(bool ok, const std::string& error = "");
  GameObject* object() const { return object_.get(); }
  const AdRequest& lastRequest() const { return request_; }
  bool loading() const { return loading_; }

 protected:
  /// Lives as long as the banner; work posted for it checks this first.
  std::shared_ptr<int> token_ = std::make_shared<int>(0);

 private:
  std::string unit_;
  AdSize size_;
  AdPosition pos_;
  Ref<GameObject> object_;
  AdRequest request_;
  bool hidden_ = false;
  bool loading_ = false;
};

class ScriptedRewardedAd : public RewardedAd {
 public:
  explicit ScriptedRewardedAd(std::string unitId) : unit_(std::move(unitId)) {}
  void LoadAd(const AdRequest& request) override;
  bool IsLoaded() const override { return loaded_; }
  void Show() override;
  const std::string& unitId() const override { return unit_; }

  bool showing = false;
  bool requested = false;
  AdRequest request;
  bool loaded_ = false;

 private:
  std::string unit_;
};

class ScriptedAdSdk : public AdSdk {
 public:
  std::unique_ptr<BannerView> CreateBanner(const std::string& unitId, AdSize size, AdPosition pos) override;
  std::unique_ptr<RewardedAd> CreateRewardedAd(const std::string& unitId) override;
  void SetiOSAppPauseOnBackground(bool pause) override { iosPause = pause; }

  // ---- what a script says happens to the current rewarded video ----
  /// "loaded", "failed", "opening", "earned" (the user-earned reward), "closed".
  void videoEvent(const std::string& what);
  /// Banner loads answer at once with success (default) or failure.
  bool bannerLoadsSucceed = true;
  /// Deliver the following events from another thread.
  bool eventsOnThread = false;

  /// How many banner and show records are kept (the latest ones).
  static constexpr size_t kKeptRecords = 256;

  bool iosPause = false;
  ScriptedRewardedAd* currentVideo = nullptr;  ///< the latest created
  std::vector<std::string> createdBanners;     ///< unit ids, in order (the latest kKeptRecords)
  int videosCreated = 0;

  /// Runs `fn` here or on a fresh thread, as `eventsOnThread` says.
  void deliver(const std::function<void()>& fn);
};

class ScriptedFallbackNetwork : public FallbackVideoNetwork {
 public:
  bool isInitialized() const override { return initialized; }
  void Initialize(const std::string& gameId, bool testMode) override;
  bool IsReady(const std::string& placement) const override;
  void Show(const std::string& placement, std::function<void(ShowResult)> resultCallback) override;

  /// The video being shown ends with this result.
  void finish(ShowResult r);

  bool initialized = false;
  std::string gameId;
  bool testMode = true;
  bool ready = false;
  std::string readyPlacement = "rewardedVideo";
  std::string shownPlacement;
  bool eventsOnThread = false;
  std::vector<std::string> shows;  ///< placements shown, in order (the latest kKeptRecords)

 private:
  std::function<void(ShowResult)> pending_;
};

std::shared_ptr<AdNetworks> makeScriptedAdNetworks();

/// The top canvas banners and full-screen ads draw on (made on first use,
/// kept across scene loads).
GameObject* adsCanvas();

}  // namespace qv
