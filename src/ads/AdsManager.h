// The one ad manager of the app: banner placements, rewarded videos with a
// fallback network, and freezing the game while the app is out of focus.
// It lives from the first scene to the end of the process; copies that later
// scenes bring destroy themselves.
#pragma once

#include <memory>
#include <string>

#include "platform/ads/AdSdk.h"
#include "platform/core/Component.h"
#include "platform/core/GameObject.h"

namespace qv {

class _ads_manager : public Component {
  QV_COMPONENT(_ads_manager)
 public:
  static _ads_manager* _instance;  ///< the single live manager
  /// The manager: the registered one, else one found among the loaded objects.
  static _ads_manager* Instance();

  std::unique_ptr<BannerView> SmallBannerView;
  std::unique_ptr<BannerView> LargeBannerView;
  std::unique_ptr<RewardedAd> rewardedAd;
  std::string _small_banner;      ///< ad unit of the small banner (authored)
  std::string _large_banner;      ///< ad unit of the large banner (authored)
  std::string _rewardVideo_id;    ///< ad unit of the rewarded video (authored)
  std::string _fallback_game_id;  ///< the fallback network's game (authored)

  _ads_manager() = default;
  // Copies (templates, scenes) carry the authored ids, never the live views.
  _ads_manager(const _ads_manager& o);

  void SmallBannerShow(AdSize size, AdPosition pos);
  void LargeBannerShow();
  void HideSmallBanner();
  void HideLargeBanner();
  void WatchRewardedAd();
  void ShowFallbackRewardedVideo();

  void Init();
  void RequestRewardBasedVideo();
  static AdRequest CreateAdRequest();
  void GetReward();
  void HandleShowResult(ShowResult result);
  void focusin();

  // Banner events (nothing to do) and rewarded-video events.
  void HandleAdLoaded() {}
  void HandleAdFailedToLoad(const std::string&) {}
  void HandleAdOpened() {}
  void HandleAdClosed() {}
  void HandleAdLeftApplication() {}
  void HandleRewardedAdLoaded();
  void HandleRewardedAdFailedToLoad(const std::string& message);
  void HandleRewardedAdOpening();
  void HandleRewardedAdFailedToShow(const std::string& message);
  void HandleUserEarnedReward();
  void HandleRewardedAdClosed();

  void awake() override;
  void onDestroy() override;
  void onApplicationFocus(bool focus) override;

  // For the driver and tests: the banner objects and the video in readiness.
  Ref<GameObject> smallBannerObject() const;
  Ref<GameObject> largeBannerObject() const;
  bool videoLoaded() const { return rewardedAd && rewardedAd->IsLoaded(); }
  void smallBannerTopLeft() { SmallBannerShow(AdSize::Banner(), AdPosition::TopLeft); }
  void smallBannerTop() { SmallBannerShow(AdSize::Banner(), AdPosition::Top); }

 private:
  std::unique_ptr<BannerView> makeBanner(const std::string& unit, AdSize size, AdPosition pos);
  bool initialized_ = false;
};

}  // namespace qv
