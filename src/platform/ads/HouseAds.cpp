/*
 * Plays both advertising networks with objects on the ads canvas. Banner and video loads are
 * queued on a clock component there, which finishes them after a short delay in unscaled time.
 * Showing a video builds an overlay that takes the focus, counts down, reports the reward and, on
 * Close(), gives the focus back and reports the end. Queued loads and the first network's video
 * callbacks hold a weak token of their ad object, so they do nothing once that object is gone.
 */
#include "platform/ads/HouseAds.h"

#include <cmath>

#include "platform/core/Runtime.h"
#include "platform/ui/UI.h"

namespace qv {

QV_DEFINE_COMPONENT(HouseVideoOverlay, Component)
void HouseVideoOverlay::reflect(ClassBuilder<HouseVideoOverlay>& r) {
  r.field("secondsLeft", &HouseVideoOverlay::secondsLeft, unit("s"))
      .field("earned", &HouseVideoOverlay::earned)
      .method("Close", &HouseVideoOverlay::Close);
}

void HouseVideoOverlay::update() {
  // Stops the count after the reward, so onEarned runs once however long the overlay stays open.
  if (earned) return;
  // Real time: the game behind the overlay stands still at time scale 0.
  secondsLeft -= runtime().time.unscaledDeltaTime;
  if (secondsLeft <= 0) {
    secondsLeft = 0;
    earned = true;
    if (countdown) countdown->text = "Reward earned! Close to collect.";
    if (onEarned) onEarned();
  } else if (countdown) {
    // Rounded up: 4.2 seconds left reads 5, and the caption does not reach 0 before the reward is
    // due.
    countdown->text = "Reward in " + std::to_string(static_cast<int>(std::ceil(secondsLeft))) + " s";
  }
}

void HouseVideoOverlay::Close() {
  // The callback is moved to a local first, because the overlay that holds it is destroyed before
  // the call. Closing before the countdown ends runs this callback alone, without onEarned.
  auto closed = std::move(onClosed);
  onClosed = nullptr;
  runtime().destroy(gameObject());
  runtime().setFocus(true);
  if (closed) closed();
}

QV_DEFINE_COMPONENT(HouseAdClock, Component)
void HouseAdClock::reflect(ClassBuilder<HouseAdClock>&) {}

// Queues `done` for the first update at or after the due time; it is dropped if `alive` has
// expired by then.
void HouseAdClock::after(double seconds, std::weak_ptr<int> alive, std::function<void()> done) {
  pending.push_back({std::move(alive), std::move(done), runtime().time.unscaledTime + seconds});
}

void HouseAdClock::update() {
  double now = runtime().time.unscaledTime;
  // Due entries leave the queue before any of them runs: a callback may call after() again, and
  // growing `pending` during the walk would invalidate the iterator.
  std::vector<Pending> due;
  for (auto it = pending.begin(); it != pending.end();) {
    if (it->due <= now) {
      due.push_back(std::move(*it));
      it = pending.erase(it);
    } else {
      ++it;
    }
  }
  // The token is tested right before its call, so a callback that deletes another ad also silences
  // that ad's entry in the same pass.
  for (auto& p : due)
    if (p.alive.lock()) p.done();
}

namespace {

// The clock sits on the ads canvas and is added on first use. That canvas survives scene loads,
// and the queued loads with it.
HouseAdClock& clock() {
  GameObject* canvas = adsCanvas();
  if (auto* c = canvas->getComponent<HouseAdClock>()) return *c;
  return *canvas->addComponent<HouseAdClock>();
}

// Anchors are fractions of the parent. From {0, 0} to {1, 1} with zero size the child fills its
// parent; with equal anchors `size` is its own width and height.
GameObject* uiChild(GameObject* parent, const std::string& name, Vec3 amin, Vec3 amax, Vec3 pos, Vec3 size) {
  GameObject* o = parent->createChild(name);
  auto* r = o->addComponent<UIRect>();
  r->anchorMin = amin;
  r->anchorMax = amax;
  r->anchoredPosition = pos;
  r->sizeDelta = size;
  return o;
}

class HouseBanner : public ObjectBanner {
 public:
  using ObjectBanner::ObjectBanner;
  void LoadAd(const AdRequest& request) override {
    ObjectBanner::LoadAd(request);
    clock().after(0.4, token_, [this] { finishLoad(true); });
  }
};

class HouseRewardedAd : public RewardedAd {
 public:
  explicit HouseRewardedAd(std::string unit) : unit_(std::move(unit)) {}
  void LoadAd(const AdRequest&) override {
    // The callback uses `this`, which the token protects: it expires together with the ad.
    clock().after(1.0, token_, [this] {
      loaded_ = true;
      if (OnAdLoaded) OnAdLoaded();
    });
  }
  bool IsLoaded() const override { return loaded_; }
  void Show() override {
    if (!loaded_) {
      if (OnAdFailedToShow) OnAdFailedToShow("The video is still loading");
      return;
    }
    // One load is good for one showing; the next Show() fails until another LoadAd() has finished.
    loaded_ = false;
    if (OnAdOpening) OnAdOpening();
    // The overlay belongs to the canvas and can outlive this ad, so both callbacks test the token
    // before they touch a member.
    std::weak_ptr<int> alive = token_;
    openHouseVideo(
        "QUORVEL  -  Park like a pro", 5,
        [this, alive] {
          if (alive.lock() && OnUserEarnedReward) OnUserEarnedReward();
        },
        [this, alive] {
          if (alive.lock() && OnAdClosed) OnAdClosed();
        });
  }
  const std::string& unitId() const override { return unit_; }

 private:
  std::string unit_;
  bool loaded_ = false;
  // Its number is not read; the token's lifetime alone tells callbacks whether the ad still
  // exists.
  std::shared_ptr<int> token_ = std::make_shared<int>(0);
};

class HouseAdSdk : public AdSdk {
 public:
  std::unique_ptr<BannerView> CreateBanner(const std::string& unitId, AdSize size, AdPosition pos) override {
    return std::make_unique<HouseBanner>(unitId, size, pos);
  }
  std::unique_ptr<RewardedAd> CreateRewardedAd(const std::string& unitId) override {
    return std::make_unique<HouseRewardedAd>(unitId);
  }
  void SetiOSAppPauseOnBackground(bool) override {}
};

/// The second house network: always ready once initialised.
class HouseFallback : public FallbackVideoNetwork {
 public:
  bool isInitialized() const override { return initialized_; }
  void Initialize(const std::string&, bool) override { initialized_ = true; }
  bool IsReady(const std::string& placement) const override {
    // Not ready while its own video is open, which keeps a caller that asks first from stacking
    // two overlays.
    return initialized_ && placement == "rewardedVideo" && !showing_;
  }
  void Show(const std::string&, std::function<void(ShowResult)> cb) override {
    showing_ = true;
    // Shared by both callbacks, as it has to outlast this call. Closing after the 4 seconds gives
    // Finished, closing earlier gives Skipped.
    auto earned = std::make_shared<bool>(false);
    openHouseVideo(
        "QUORVEL PARTNER VIDEO", 4, [earned] { *earned = true; },
        [this, cb, earned] {
          showing_ = false;
          if (cb) cb(*earned ? ShowResult::Finished : ShowResult::Skipped);
        });
  }

 private:
  bool initialized_ = false;
  bool showing_ = false;
};

}  // namespace

// Builds the overlay from plain UI objects: a backdrop over the whole canvas, title, countdown and
// close button. The overlay component comes after the labels because it needs the countdown text,
// and before the button because the button's handler points to it.
GameObject* openHouseVideo(const std::string& title, float seconds, std::function<void()> onEarned,
                           std::function<void()> onClosed) {
  GameObject* o = uiChild(adsCanvas(), "HouseVideo", {0, 0, 0}, {1, 1, 0}, {}, {});
  o->addComponent<Image>()->color = {0.03f, 0.04f, 0.07f, 0.97f};
  GameObject* t = uiChild(o, "Title", {0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}, {0, 80, 0}, {900, 90, 0});
  auto* tt = t->addComponent<Text>();
  tt->text = "<color=#FFD83A>" + title + "</color>";
  tt->fontSize = 54;
  tt->color = Color::white();
  GameObject* c = uiChild(o, "Countdown", {0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}, {0, -20, 0}, {900, 60, 0});
  auto* ct = c->addComponent<Text>();
  ct->fontSize = 32;
  ct->color = Color::white();
  GameObject* close = uiChild(o, "CloseButton", {1, 1, 0}, {1, 1, 0}, {-60, -60, 0}, {80, 80, 0});
  close->addComponent<Image>()->color = {0.8f, 0.8f, 0.85f, 1};
  GameObject* x = uiChild(close, "X", {0, 0, 0}, {1, 1, 0}, {}, {});
  auto* xt = x->addComponent<Text>();
  xt->text = "X";
  xt->fontSize = 40;
  auto* overlay = o->addComponent<HouseVideoOverlay>();
  overlay->secondsLeft = seconds;
  overlay->countdown = Ref<Text>(ct);
  overlay->onEarned = std::move(onEarned);
  overlay->onClosed = std::move(onClosed);
  auto* b = close->addComponent<Button>();
  // "Close" is looked up by name and has to match the method registered in reflect().
  b->onClick.push_back(Handler{Ref<Component>(overlay), "Close", Value(), false});
  // Behind a full-screen ad the game is out of focus.
  runtime().setFocus(false);
  return o;
}

std::shared_ptr<AdNetworks> makeHouseAdNetworks() {
  auto n = std::make_shared<AdNetworks>();
  n->sdk = std::make_shared<HouseAdSdk>();
  n->fallback = std::make_shared<HouseFallback>();
  return n;
}

}  // namespace qv
