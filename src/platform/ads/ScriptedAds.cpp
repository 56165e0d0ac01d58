/*
 * Supplies the banner object that other ad networks build on, and a network whose events are
 * triggered by its owner. A banner is created inactive on a shared canvas, LoadAd() records the
 * request, and finishLoad() shows it and reports the result. The scripted network answers banner
 * loads at once from a switch, while video events wait for videoEvent() and fallback results for
 * finish(). Events can be delivered on a separate thread to imitate real networks; banner answers
 * are then posted back to the main thread.
 */
#include "platform/ads/ScriptedAds.h"

#include <thread>

#include "platform/core/Runtime.h"
#include "platform/ui/UI.h"

namespace qv {

const char* positionName(AdPosition p) {
  switch (p) {
    case AdPosition::Top:
      return "top";
    case AdPosition::Bottom:
      return "bottom";
    case AdPosition::TopLeft:
      return "top-left";
    case AdPosition::TopRight:
      return "top-right";
    case AdPosition::BottomLeft:
      return "bottom-left";
    case AdPosition::BottomRight:
      return "bottom-right";
    case AdPosition::Center:
      return "center";
  }
  // The switch covers the whole enumeration, so this is reached just by a value cast from outside
  // it.
  return "top";
}

QV_DEFINE_COMPONENT(BannerInfo, Component)
void BannerInfo::reflect(ClassBuilder<BannerInfo>& r) {
  r.field("unitId", &BannerInfo::unitId)
      .field("size", &BannerInfo::size)
      .field("position", &BannerInfo::position);
}

// Finds the shared ads canvas among the root objects or builds it. A destroyed canvas may still be
// listed, so it is passed over and replaced.
GameObject* adsCanvas() {
  Runtime& rt = runtime();
  for (const auto& r : rt.roots())
    if (r->name == "AdsCanvas" && r->dontDestroyOnLoad && !r->isDestroyed()) return r.get();
  GameObject* c = rt.createObject("AdsCanvas");
  auto* rect = c->addComponent<UIRect>();
  rect->anchorMin = {0, 0, 0};
  rect->anchorMax = {1, 1, 0};
  rect->sizeDelta = {0, 0, 0};
  // Drawn above canvases with a lower sorting order, so ads cover the game's pages.
  c->addComponent<Canvas>()->sortingOrder = 100;
  // Keeps the canvas through scene loads. The search above also tests this mark: without it each
  // call would build another canvas.
  rt.markDontDestroyOnLoad(c);
  return c;
}

// ---- banners ----

namespace {

void placeBanner(UIRect& r, AdSize size, AdPosition pos) {
  Vec3 anchor{0.5f, 1, 0};
  switch (pos) {
    case AdPosition::Top:
      anchor = {0.5f, 1, 0};
      break;
    case AdPosition::Bottom:
      anchor = {0.5f, 0, 0};
      break;
    case AdPosition::TopLeft:
      anchor = {0, 1, 0};
      break;
    case AdPosition::TopRight:
      anchor = {1, 1, 0};
      break;
    case AdPosition::BottomLeft:
      anchor = {0, 0, 0};
      break;
    case AdPosition::BottomRight:
      anchor = {1, 0, 0};
      break;
    case AdPosition::Center:
      anchor = {0.5f, 0.5f, 0};
      break;
  }
  // Using one point for anchors and pivot keeps the banner flush with the edge without offsets.
  // For BottomRight, {1, 0} puts the banner's lower right corner on the canvas's lower right
  // corner.
  r.anchorMin = r.anchorMax = r.pivot = anchor;
  r.anchoredPosition = {0, 0, 0};
  r.sizeDelta = {static_cast<float>(size.width), static_cast<float>(size.height), 0};
}

}  // namespace

ObjectBanner::ObjectBanner(const std::string& unitId, AdSize size, AdPosition pos)
    : unit_(unitId), size_(size), pos_(pos) {
  GameObject* o =
      runtime().createObject(size == AdSize::Banner() ? "SmallBanner" : "LargeBanner", adsCanvas());
  placeBanner(*o->addComponent<UIRect>(), size, pos);
  auto* img = o->addComponent<Image>();
  img->color = {0.08f, 0.1f, 0.16f, 0.95f};
  auto* info = o->addComponent<BannerInfo>();
  info->unitId = unitId;
  info->size = {static_cast<float>(size.width), static_cast<float>(size.height), 0};
  info->position = positionName(pos);
  GameObject* label = o->createChild("Promo");
  auto* lr = label->addComponent<UIRect>();
  lr->anchorMin = {0, 0, 0};
  lr->anchorMax = {1, 1, 0};
  lr->sizeDelta = {0, 0, 0};
  auto* t = label->addComponent<Text>();
  t->text = size == AdSize::Banner()
                ? "QUORVEL  <color=#FFD83A>40 levels to master</color>"
                : "<size=34>QUORVEL</size>\nPark like a pro.\n<color=#FFD83A>Play mode 2!</color>";
  t->fontSize = size == AdSize::Banner() ? 18 : 26;
  t->color = Color::white();
  o->setActive(false);  // a banner shows once its ad has loaded
  object_ = Ref<GameObject>(o);
}

ObjectBanner::~ObjectBanner() {
  Destroy();
}

// Records the request without answering it. A derived banner decides when the load ends and then
// calls finishLoad().
void ObjectBanner::LoadAd(const AdRequest& request) {
  request_ = request;
  loading_ = true;
}

void ObjectBanner::finishLoad(bool ok, const std::string& error) {
  loading_ = false;
  if (ok) {
    // A Hide() during the load wins: the object stays inactive, yet the listener is still told
    // that the ad has loaded.
    if (!hidden_ && object_) object_->setActive(true);
    if (OnAdLoaded) OnAdLoaded();
  } else if (OnAdFailedToLoad) {
    OnAdFailedToLoad(error);
  }
}

void ObjectBanner::Hide() {
  hidden_ = true;
  if (object_) object_->setActive(false);
}

void ObjectBanner::Destroy() {
  // A banner may be deleted after the runtime has gone at shutdown, when there is nothing left to
  // destroy. Clearing the reference makes a second call harmless, such as the destructor's after
  // an explicit Destroy().
  if (object_ && Runtime::exists()) runtime().destroy(object_.get());
  object_ = nullptr;
}

bool ObjectBanner::visible() const {
  return object_ && object_->activeSelf();
}

// ---- scripted SDK ----

void ScriptedAdSdk::deliver(const std::function<void()>& fn) {
  if (!eventsOnThread) {
    fn();
    return;
  }
  // The join makes the caller wait until the handler has returned, so events keep their order
  // although they run on another thread.
  std::thread t(fn);
  t.join();
}

namespace {
/// A banner whose loads the scripted SDK answers.
class ScriptedBanner : public ObjectBanner {
 public:
  ScriptedBanner(ScriptedAdSdk& sdk, const std::string& id, AdSize s, AdPosition p)
      : ObjectBanner(id, s, p), sdk_(sdk) {}
  void LoadAd(const AdRequest& request) override {
    ObjectBanner::LoadAd(request);
    // Read at the request, so changing the switch later does not alter the answer to this load.
    bool ok = sdk_.bannerLoadsSucceed;
    std::weak_ptr<int> alive = token_;
    // Fetched on the calling thread and captured, because the code below may run on the delivery
    // thread.
    Runtime* rt = &Runtime::current();
    sdk_.deliver([this, ok, alive, rt] {
      // The answer arrives on the network's thread; the banner object itself
      // is only touched on the main thread, and only if it still exists.
      rt->postToMainThread([this, ok, alive] {
        if (alive.lock()) finishLoad(ok, ok ? "" : "No fill");
      });
    });
  }

 private:
  ScriptedAdSdk& sdk_;
};
}  // namespace

std::unique_ptr<BannerView> ScriptedAdSdk::CreateBanner(const std::string& unitId, AdSize size,
                                                        AdPosition pos) {
  createdBanners.push_back(unitId);
  // Every scene load makes banners: a long session keeps only the latest.
  if (createdBanners.size() > kKeptRecords) createdBanners.erase(createdBanners.begin());
  return std::make_unique<ScriptedBanner>(*this, unitId, size, pos);
}

std::unique_ptr<RewardedAd> ScriptedAdSdk::CreateRewardedAd(const std::string& unitId) {
  auto ad = std::make_unique<ScriptedRewardedAd>(unitId);
  // The caller owns the video; this plain pointer lets videoEvent() reach the newest one.
  currentVideo = ad.get();
  ++videosCreated;
  return ad;
}

// Keeps the request for inspection. The video becomes loaded through videoEvent("loaded"), not
// here.
void ScriptedRewardedAd::LoadAd(const AdRequest& r) {
  requested = true;
  request = r;
}

void ScriptedRewardedAd::Show() {
  if (!loaded_) {
    if (OnAdFailedToShow) OnAdFailedToShow("The ad is not ready");
    return;
  }
  showing = true;
  // Showing uses up the load, so another Show() fails until "loaded" is sent again.
  loaded_ = false;
  if (OnAdOpening) OnAdOpening();
}

// Plays one network event on the newest video. The order of events is left to the caller: "earned"
// is delivered even if the video was not shown. An unknown name, or an event without a handler,
// does nothing.
void ScriptedAdSdk::videoEvent(const std::string& what) {
  ScriptedRewardedAd* v = currentVideo;
  if (!v) return;
  // Copy the handlers: the manager replaces the video object when it closes.
  std::function<void()> fire;
  if (what == "loaded") {
    // State changes come before the handler runs, so a handler that asks the video sees the new
    // state.
    v->loaded_ = true;
    fire = v->OnAdLoaded;
  } else if (what == "failed") {
    auto h = v->OnAdFailedToLoad;
    // This handler takes an error text, so it is wrapped to fit the argument-free form that
    // deliver() expects.
    fire = [h] {
      if (h) h("No fill");
    };
  } else if (what == "opening") {
    fire = v->OnAdOpening;
  } else if (what == "earned") {
    fire = v->OnUserEarnedReward;
  } else if (what == "closed") {
    v->showing = false;
    fire = v->OnAdClosed;
  }
  if (fire) deliver(fire);
}

// ---- scripted fallback ----

void ScriptedFallbackNetwork::Initialize(const std::string& id, bool test) {
  initialized = true;
  gameId = id;
  testMode = test;
}

bool ScriptedFallbackNetwork::IsReady(const std::string& placement) const {
  return initialized && ready && placement == readyPlacement;
}

void ScriptedFallbackNetwork::Show(const std::string& placement, std::function<void(ShowResult)> cb) {
  shownPlacement = placement;
  shows.push_back(placement);
  // Drops the oldest entry once the limit is passed, so the record stays bounded.
  if (shows.size() > ScriptedAdSdk::kKeptRecords) shows.erase(shows.begin());
  // Held until finish() supplies the result; a second Show() before that replaces the callback.
  pending_ = std::move(cb);
}

void ScriptedFallbackNetwork::finish(ShowResult r) {
  // Emptied before the call, so the callback may start another Show() without its new callback
  // being lost. A second finish() with nothing pending returns without effect.
  auto cb = std::move(pending_);
  pending_ = nullptr;
  if (!cb) return;
  if (!eventsOnThread) {
    cb(r);
    return;
  }
  std::thread t([cb, r] { cb(r); });
  t.join();
}

std::shared_ptr<AdNetworks> makeScriptedAdNetworks() {
  auto n = std::make_shared<AdNetworks>();
  n->sdk = std::make_shared<ScriptedAdSdk>();
  n->fallback = std::make_shared<ScriptedFallbackNetwork>();
  return n;
}

}  // namespace qv
