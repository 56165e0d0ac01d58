/*
 * Keeps one ad manager alive across scenes and connects the ad networks to the game. Network
 * events may arrive on any thread, so the handlers given to videos and banners only post work to
 * the main thread, where the manager's methods run. A finished video from either network ends in
 * GetReward, which pays coins in the menu or hands the reward to the live level. Closing a video
 * requests the next one. Losing focus freezes time and sound; on return, time restarts at once and
 * a delayed step settles the sound and any pause.
 */
#include "ads/AdsManager.h"

#include "ads/AdRewardTarget.h"
#include "platform/ads/ScriptedAds.h"
#include "platform/audio/Audio.h"
#include "platform/core/Runtime.h"
#include "platform/math/Saturating.h"
#include "platform/services/Log.h"
#include "session/PlaySelection.h"
#include "session/SaveData.h"

namespace qv {

AdRewardTarget* AdRewardTarget::live = nullptr;

_ads_manager* _ads_manager::_instance = nullptr;

namespace {
const char* kFallbackPlacement = "rewardedVideo";

AdNetworks* networks() {
  auto& ads = runtime().services.ads;
  return ads ? ads.get() : nullptr;
}

Ref<GameObject> bannerObject(const std::unique_ptr<BannerView>& b);
}  // namespace

QV_DEFINE_COMPONENT(_ads_manager, Component)
void _ads_manager::reflect(ClassBuilder<_ads_manager>& r) {
  // These strings are the names by which the members are reached from outside C++ calls, and the
  // delayed call in onApplicationFocus uses "focusin" too, so renaming one means changing its
  // users. The null setter makes _instance read-only here.
  r.field("_small_banner", &_ads_manager::_small_banner)
      .field("_large_banner", &_ads_manager::_large_banner)
      .field("_rewardVideo_id", &_ads_manager::_rewardVideo_id)
      .field("_fallback_game_id", &_ads_manager::_fallback_game_id)
      .property("SmallBannerView", &_ads_manager::smallBannerObject)
      .property("LargeBannerView", &_ads_manager::largeBannerObject)
      .property("videoLoaded", &_ads_manager::videoLoaded)
      .classProperty<Ref<_ads_manager>>(
          "_instance", [] { return Ref<_ads_manager>(_instance); }, nullptr)
      .method("LargeBannerShow", &_ads_manager::LargeBannerShow)
      .method("HideSmallBanner", &_ads_manager::HideSmallBanner)
      .method("HideLargeBanner", &_ads_manager::HideLargeBanner)
      .method("WatchRewardedAd", &_ads_manager::WatchRewardedAd)
      .method("ShowFallbackRewardedVideo", &_ads_manager::ShowFallbackRewardedVideo)
      .method("SmallBannerShowTopLeft", &_ads_manager::smallBannerTopLeft)
      .method("SmallBannerShowTop", &_ads_manager::smallBannerTop)
      .method("GetReward", &_ads_manager::GetReward)
      .method("focusin", &_ads_manager::focusin);
}

// Since initialized_ is left at its default of false, a copy that becomes the manager still runs
// Init for itself.
_ads_manager::_ads_manager(const _ads_manager& o)
    : Component(o),
      _small_banner(o._small_banner),
      _large_banner(o._large_banner),
      _rewardVideo_id(o._rewardVideo_id),
      _fallback_game_id(o._fallback_game_id) {}

// May register a manager whose awake has not run yet. It does not call Init; awake does that
// later, when it finds itself registered but not initialized. Returns null when there is no
// runtime or no manager among its objects.
_ads_manager* _ads_manager::Instance() {
  if (_instance) return _instance;
  if (!Runtime::exists()) return nullptr;
  if (auto* found = runtime().findObjectOfType<_ads_manager>()) {
    _instance = found;
    runtime().markDontDestroyOnLoad(found->gameObject()->root());
  }
  return _instance;
}

// The first manager to arrive registers itself. The root object is what gets kept or destroyed, so
// everything else in the same hierarchy shares the manager's fate.
void _ads_manager::awake() {
  if (!_instance) {
    _instance = this;
    runtime().markDontDestroyOnLoad(gameObject()->root());
    Init();
  } else if (_instance != this) {
    // A later scene's copy: the first manager keeps its banners and video.
    runtime().destroy(gameObject()->root());
  } else if (!initialized_) {
    // Found through Instance before its own creation step ran.
    Init();
  }
}

void _ads_manager::onDestroy() {
  // A surplus copy is destroyed while the first manager is still registered, so the pointer is
  // cleared only by its owner.
  if (_instance == this) _instance = nullptr;
}

void _ads_manager::Init() {
  // Set before the early return, so awake does not run Init again even when there are no networks.
  initialized_ = true;
  AdNetworks* n = networks();
  if (!n) return;
  if (n->sdk) n->sdk->SetiOSAppPauseOnBackground(true);
  RequestRewardBasedVideo();
  if (n->fallback && !n->fallback->isInitialized()) n->fallback->Initialize(_fallback_game_id, false);
}

// ---- rewarded videos ----

namespace {

/// Wraps a handler so that, whatever thread the network calls it on, it runs
/// on the main thread, in arrival order, and only while the manager lives.
std::function<void()> onMain(_ads_manager* m, void (_ads_manager::*fn)()) {
  // The runtime is looked up now, on the calling thread, and captured, so the handler does not
  // need the lookup on a network's thread. The Ref is tested inside the posted task because the
  // manager can be destroyed between the event and the task's turn.
  Runtime* rt = &runtime();
  Ref<_ads_manager> self(m);
  return [rt, self, fn] {
    rt->postToMainThread([self, fn] {
      if (_ads_manager* s = self.get()) (s->*fn)();
    });
  };
}

std::function<void(const std::string&)> onMainText(_ads_manager* m,
                                                   void (_ads_manager::*fn)(const std::string&)) {
  Runtime* rt = &runtime();
  Ref<_ads_manager> self(m);
  return [rt, self, fn](const std::string& text) {
    // The text is captured by value, since the network's string may be gone by the time the task
    // runs.
    rt->postToMainThread([self, fn, text] {
      if (_ads_manager* s = self.get()) (s->*fn)(text);
    });
  };
}

Ref<GameObject> bannerObject(const std::unique_ptr<BannerView>& b) {
  // A null banner and one that is not an ObjectBanner both fail the cast and give an empty Ref.
  auto* ob = dynamic_cast<ObjectBanner*>(b.get());
  return ob ? Ref<GameObject>(ob->object()) : Ref<GameObject>();
}

}  // namespace

void _ads_manager::RequestRewardBasedVideo() {
  AdNetworks* n = networks();
  if (!n || !n->sdk) return;
  // The previous video object is simply dropped.
  rewardedAd = n->sdk->CreateRewardedAd(_rewardVideo_id);
  // Handlers go on before LoadAd, so an event raised during the call already finds them.
  rewardedAd->OnAdLoaded = onMain(this, &_ads_manager::HandleRewardedAdLoaded);
  rewardedAd->OnAdFailedToLoad = onMainText(this, &_ads_manager::HandleRewardedAdFailedToLoad);
  rewardedAd->OnAdOpening = onMain(this, &_ads_manager::HandleRewardedAdOpening);
  rewardedAd->OnAdFailedToShow = onMainText(this, &_ads_manager::HandleRewardedAdFailedToShow);
  rewardedAd->OnUserEarnedReward = onMain(this, &_ads_manager::HandleUserEarnedReward);
  rewardedAd->OnAdClosed = onMain(this, &_ads_manager::HandleRewardedAdClosed);
  rewardedAd->LoadAd(AdRequestBuilder().Build());
}

AdRequest _ads_manager::CreateAdRequest() {
  return AdRequestBuilder()
      .AddTestDevice("SIMULATOR")
      .AddTestDevice("0123456789ABCDEF0123456789ABCDEF")
      .AddKeyword("game")
      .SetGender("male")
      .SetBirthday(1985, 1, 1)
      .TagForChildDirectedTreatment(false)
      .AddExtra("color_bg", "9B30FF")
      .Build();
}

// The SDK's video comes first; the fallback network is tried when no video exists or the current
// one is not loaded.
void _ads_manager::WatchRewardedAd() {
  if (rewardedAd && rewardedAd->IsLoaded()) {
    rewardedAd->Show();
    return;
  }
  ShowFallbackRewardedVideo();
}

void _ads_manager::ShowFallbackRewardedVideo() {
  AdNetworks* n = networks();
  // With no fallback ready the request ends quietly, and nothing is paid.
  if (!n || !n->fallback || !n->fallback->IsReady(kFallbackPlacement)) return;
  Runtime* rt = &runtime();
  Ref<_ads_manager> self(this);
  n->fallback->Show(kFallbackPlacement, [rt, self](ShowResult r) {
    rt->postToMainThread([self, r] {
      if (_ads_manager* s = self.get()) s->HandleShowResult(r);
    });
  });
}

void _ads_manager::HandleShowResult(ShowResult result) {
  // Skipped and Failed pay nothing.
  if (result == ShowResult::Finished) GetReward();
}

// In the menu, 100 coins become 350, and the saturating sum stops at the type's limit instead of
// wrapping. In other scenes the live level decides what the reward is; with no live level it is
// dropped.
void _ads_manager::GetReward() {
  Runtime& rt = runtime();
  if (rt.activeSceneName() == "MainMenu") {
    SaveData::SetCoins(addSaturating(SaveData::Coins(), 250));
    return;
  }
  if (AdRewardTarget* level = AdRewardTarget::live) level->videoRewardEarned();
}

void _ads_manager::HandleRewardedAdLoaded() {
  logInfo("HandleRewardedAdLoaded event received");
}

void _ads_manager::HandleRewardedAdFailedToLoad(const std::string& message) {
  logInfo("HandleRewardedAdFailedToLoad event received with message: " + message);
}

void _ads_manager::HandleRewardedAdOpening() {
  logInfo("HandleRewardedAdOpening event received");
}

void _ads_manager::HandleRewardedAdFailedToShow(const std::string& message) {
  logInfo("HandleRewardedAdFailedToShow event received with message: " + message);
}

void _ads_manager::HandleUserEarnedReward() {
  // Payment hangs on this event and not on closing, so a video closed early earns nothing.
  GetReward();
}

void _ads_manager::HandleRewardedAdClosed() {
  // Replaces the used video object, so that the next WatchRewardedAd can find one loaded.
  RequestRewardBasedVideo();
  logInfo("HandleRewardedAdClosed event received");
}

// ---- banners ----

std::unique_ptr<BannerView> _ads_manager::makeBanner(const std::string& unit, AdSize size, AdPosition pos) {
  AdNetworks* n = networks();
  // Callers store this null as "no banner", which the hide methods and bannerObject accept.
  if (!n || !n->sdk) return nullptr;
  auto b = n->sdk->CreateBanner(unit, size, pos);
  b->OnAdLoaded = onMain(this, &_ads_manager::HandleAdLoaded);
  b->OnAdFailedToLoad = onMainText(this, &_ads_manager::HandleAdFailedToLoad);
  b->OnAdOpening = onMain(this, &_ads_manager::HandleAdOpened);
  b->OnAdClosed = onMain(this, &_ads_manager::HandleAdClosed);
  b->OnAdLeavingApplication = onMain(this, &_ads_manager::HandleAdLeftApplication);
  b->LoadAd(CreateAdRequest());
  return b;
}

void _ads_manager::SmallBannerShow(AdSize size, AdPosition pos) {
  // The old view is destroyed before its replacement is requested, so two small banners never
  // stand together. If no SDK is present, the pointer ends up null.
  if (SmallBannerView) SmallBannerView->Destroy();
  SmallBannerView = makeBanner(_small_banner, size, pos);
}

void _ads_manager::LargeBannerShow() {
  if (LargeBannerView) LargeBannerView->Destroy();
  LargeBannerView = makeBanner(_large_banner, AdSize::MediumRectangle(), AdPosition::BottomRight);
}

void _ads_manager::HideSmallBanner() {
  // Hiding keeps the view; a later show destroys it and loads a new one.
  if (SmallBannerView) SmallBannerView->Hide();
}

void _ads_manager::HideLargeBanner() {
  if (LargeBannerView) LargeBannerView->Hide();
}

Ref<GameObject> _ads_manager::smallBannerObject() const {
  return bannerObject(SmallBannerView);
}
Ref<GameObject> _ads_manager::largeBannerObject() const {
  return bannerObject(LargeBannerView);
}

// ---- focus ----

void _ads_manager::onApplicationFocus(bool focus) {
  Runtime& rt = runtime();
  try {
    if (!focus) {
      rt.services.audio->setGlobalPause(true);
      rt.time.timeScale = 0;
    } else {
      // Time runs again at once, but sound stays paused until focusin runs 0.25 s later.
      rt.time.timeScale = 1;
      invoke("focusin", 0.25f);
    }
  } catch (const std::exception&) {
    // A failure inside either branch is ignored: focus changes must not stop the game.
  }
}

void _ads_manager::focusin() {
  // Back to the menu's music switch: audio it had switched off stays off.
  runtime().services.audio->setGlobalPause(!PlaySelection::isMusic);
  // Regaining focus set the time scale to 1 whatever it was before, so a level behind its pause
  // panel has to be frozen again here.
  AdRewardTarget* level = AdRewardTarget::live;
  if (level && level->pausePanelShown()) runtime().time.timeScale = 0;
}

}  // namespace qv
