// The advertising networks the game talks to: banner views, rewarded videos
// and their request builder, and a second, independent video network used
// as fallback. Callbacks may arrive on any thread, as real networks deliver
// them; whoever subscribes hands the work to the main thread.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qv {

struct AdSize {
  int width = 320, height = 50;  ///< device-independent pixels
  static AdSize Banner() { return {320, 50}; }
  static AdSize MediumRectangle() { return {300, 250}; }
  bool operator==(const AdSize&) const = default;
};

enum class AdPosition { Top, Bottom, TopLeft, TopRight, BottomLeft, BottomRight, Center };
const char* positionName(AdPosition p);

/// The targeting of a request, as built.
struct AdRequest {
  std::vector<std::string> testDevices;
  std::vector<std::string> keywords;
  std::string gender;                               ///< "male", "female" or "" (unknown)
  int birthYear = 0, birthMonth = 0, birthDay = 0;  ///< 0 = not set
  bool childDirectedSet = false;
  bool childDirected = false;
  std::map<std::string, std::string> extras;
};

class AdRequestBuilder {
 public:
  AdRequestBuilder& AddTestDevice(const std::string& id) {
    r_.testDevices.push_back(id);
    return *this;
  }
  AdRequestBuilder& AddKeyword(const std::string& k) {
    r_.keywords.push_back(k);
    return *this;
  }
  AdRequestBuilder& SetGender(const std::string& g) {
    r_.gender = g;
    return *this;
  }
  AdRequestBuilder& SetBirthday(int year, int month, int day) {
    r_.birthYear = year;
    r_.birthMonth = month;
    r_.birthDay = day;
    return *this;
  }
  AdRequestBuilder& TagForChildDirectedTreatment(bool directed) {
    r_.childDirectedSet = true;
    r_.childDirected = directed;
    return *this;
  }
  AdRequestBuilder& AddExtra(const std::string& k, const std::string& v) {
    r_.extras[k] = v;
    return *this;
  }
  AdRequest Build() const { return r_; }

 private:
  AdRequest r_;
};

/// A banner: shows itself once its ad has loaded; once hidden it stays
/// hidden, also when the load finishes after the hide.
class BannerView {
 public:
  virtual ~BannerView() = default;
  virtual void LoadAd(const AdRequest& request) = 0;
  virtual void Hide() = 0;
  virtual void Destroy() = 0;
  virtual bool visible() const = 0;
  virtual AdSize size() const = 0;
  virtual AdPosition position() const = 0;
  virtual const std::string& unitId() const = 0;

  std::function<void()> OnAdLoaded;
  std::function<void(const std::string&)> OnAdFailedToLoad;
  std::function<void()> OnAdOpening;
  std::function<void()> OnAdClosed;
  std::function<void()> OnAdLeavingApplication;
};

/// A rewarded video. "Earned" comes once it has been watched far enough to pay.
class RewardedAd {
 public:
  virtual ~RewardedAd() = default;
  virtual void LoadAd(const AdRequest& request) = 0;
  virtual bool IsLoaded() const = 0;
  virtual void Show() = 0;
  virtual const std::string& unitId() const = 0;

  std::function<void()> OnAdLoaded;
  std::function<void(const std::string&)> OnAdFailedToLoad;
  std::function<void()> OnAdOpening;
  std::function<void(const std::string&)> OnAdFailedToShow;
  std::function<void()> OnUserEarnedReward;
  std::function<void()> OnAdClosed;
};

class AdSdk {
 public:
  virtual ~AdSdk() = default;
  virtual std::unique_ptr<BannerView> CreateBanner(const std::string& unitId, AdSize size,
                                                   AdPosition pos) = 0;
  virtual std::unique_ptr<RewardedAd> CreateRewardedAd(const std::string& unitId) = 0;
  /// Whether the app pauses behind full-screen ads on iOS.
  virtual void SetiOSAppPauseOnBackground(bool pause) = 0;
};

enum class ShowResult { Finished, Skipped, Failed };

/// The fallback video network.
class FallbackVideoNetwork {
 public:
  virtual ~FallbackVideoNetwork() = default;
  virtual bool isInitialized() const = 0;
  virtual void Initialize(const std::string& gameId, bool testMode) = 0;
  virtual bool IsReady(const std::string& placement) const = 0;
  virtual void Show(const std::string& placement, std::function<void(ShowResult)> resultCallback) = 0;
};

/// The two networks the game uses; the ad manager reads them from here.
struct AdNetworks {
  std::shared_ptr<AdSdk> sdk;
  std::shared_ptr<FallbackVideoNetwork> fallback;
};

}  // namespace qv
