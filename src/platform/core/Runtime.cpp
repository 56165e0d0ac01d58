/*
 * Owns the scene's object tree and drives it frame by frame. Components enter through
 * componentAdded, which gives each a slot in live_ and in every hook list; wakeComponent and
 * runPendingStarts take it through awake, onEnable and start, and refreshRunning decides whether
 * hook passes call it. The main path is frame(): posted work, starts, fixed steps, updates,
 * delayed calls, routines and late updates, then queued destruction, compaction and a pending
 * scene load. Handlers may change the scene while lists are walked, so removal blanks slots in
 * place and hook lists are repacked only between passes.
 */
#include "platform/core/Runtime.h"

#include <algorithm>
#include <cassert>
#include <stdexcept>

#include "platform/core/Clone.h"
#include "platform/physics/Physics.h"
#include "platform/prefs/PreferenceStore.h"
#include "platform/services/Input.h"
#include "platform/services/Log.h"

namespace qv {

namespace {
Runtime* g_current = nullptr;
// sceneName() returns a reference, so the empty result for a bad index needs an object that
// outlives the call.
const std::string kNoScene;
}  // namespace

Runtime::Runtime(Services s) : services(std::move(s)) {
  // The null object lets fixedStep() call the physics service without testing for it.
  if (!services.physics) services.physics = std::make_shared<NullPhysics>();
  // Runtimes nest: the destructor puts previous_ back, so they must be destroyed in the reverse
  // order of their creation.
  previous_ = g_current;
  g_current = this;
}

Runtime::~Runtime() {
  // Tear the scene down while the runtime is still current, so onDisable and
  // onDestroy handlers can reach their services.
  std::vector<GameObject*> all;
  for (auto& r : roots_) all.push_back(r.get());
  // Walks a copy of the root list, because destroyNow() erases from roots_ as it goes.
  for (GameObject* r : all) destroyNow(r);
  roots_.clear();
  invokes_.clear();
  routines_.clear();
  g_current = previous_;
}

Runtime& Runtime::current() {
  if (!g_current) throw std::logic_error("no runtime exists");
  return *g_current;
}

bool Runtime::exists() {
  return g_current != nullptr;
}

// ---- objects ------------------------------------------------------------------

GameObject* Runtime::createObject(const std::string& name, GameObject* parent) {
  auto obj = std::make_unique<GameObject>(name);
  if (parent) {
    GameObject* raw = obj.get();
    // The object gets its runtime and parent before the wake test, since activeInHierarchy()
    // depends on the ancestors. Under an inactive parent it stays asleep until activationChanged()
    // reaches it.
    raw->attachTo(this);
    parent->adopt(std::move(obj));
    if (raw->activeInHierarchy()) wake(raw);
    return raw;
  }
  return addRoot(std::move(obj));
}

GameObject* Runtime::addRoot(std::unique_ptr<GameObject> obj) {
  GameObject* raw = obj.get();
  raw->attachTo(this);
  roots_.push_back(std::move(obj));
  if (raw->activeInHierarchy()) wake(raw);
  return raw;
}

GameObject* Runtime::instantiate(const TemplateRef& templ, Vec3 position, Quat rotation, GameObject* parent) {
  if (!templ.root) throw std::runtime_error("instantiate: template '" + templ.path + "' is missing");
  CloneMap map;
  std::unique_ptr<GameObject> copy = cloneTree(*templ.root, map);
  // cloneTree fills the map and remapReferences reads it, so this has to follow the clone and come
  // before any handler of the copy can run.
  remapReferences(*copy, map);
  GameObject* raw = copy.get();
  raw->attachTo(this);
  if (parent) {
    parent->adopt(std::move(copy));
  } else {
    roots_.push_back(std::move(copy));
  }
  // Placed after parenting and before waking, so awake() and onEnable() already see the final
  // parent and pose.
  raw->setPositionAndRotation(position, rotation);
  if (raw->activeInHierarchy()) wake(raw);
  return raw;
}

GameObject* Runtime::instantiate(const TemplateRef& templ, GameObject* parent) {
  if (!templ.root) throw std::runtime_error("instantiate: template '" + templ.path + "' is missing");
  return instantiate(templ, templ.root->localPosition(), templ.root->localRotation(), parent);
}

void Runtime::destroy(GameObject* obj) {
  if (!obj || obj->destroyed_ || obj->runtime_ != this) return;
  // Only marks and queues. find() and forEachObject() skip the object from here on, but it stays
  // in memory until processDestroyQueue() runs near the end of the frame, so callers further up
  // the stack can still use their pointers. The mark also makes a second call do nothing.
  obj->destroyed_ = true;
  destroyQueue_.push_back(Ref<GameObject>(obj));
}

void Runtime::markDontDestroyOnLoad(GameObject* obj) {
  if (!obj) return;
  // loadSceneNow() looks at the flag on top-level objects only, so a child must leave its parent
  // first or it would be destroyed along with it.
  if (obj->parent()) obj->setParent(nullptr, true);
  obj->dontDestroyOnLoad = true;
}

GameObject* Runtime::find(const std::string& name) const {
  GameObject* found = nullptr;
  std::function<bool(GameObject*)> walk = [&](GameObject* o) {
    // An inactive or destroyed object hides its whole subtree. The walk is depth first, so a match
    // deep under the first root wins over one at the top of the second.
    if (!o->activeSelf() || o->destroyed_) return false;
    if (o->name == name) {
      found = o;
      return true;
    }
    for (int i = 0; i < o->childCount(); ++i)
      if (walk(o->child(i))) return true;
    return false;
  };
  for (const auto& r : roots_)
    if (walk(r.get())) break;
  return found;
}

void Runtime::forEachObject(const std::function<void(GameObject*)>& fn, bool includeInactive) const {
  std::function<void(GameObject*)> walk = [&](GameObject* o) {
    if (o->destroyed_) return;
    if (!includeInactive && !o->activeSelf()) return;
    fn(o);
    for (int i = 0; i < o->childCount(); ++i) walk(o->child(i));
  };
  // Goes by index and reads the size anew each time, so fn may add top-level objects; those are
  // visited in the same walk.
  for (size_t i = 0; i < roots_.size(); ++i) walk(roots_[i].get());
}

GameObject* Runtime::objectById(uint64_t id) const {
  GameObject* found = nullptr;
  forEachObject([&](GameObject* o) {
    if (o->id() == id) found = o;
  });
  return found;
}

Component* Runtime::latestOfType(const TypeInfo& type) const {
  auto cached = latest_.find(&type);
  // A cached answer holds only while liveChanges_ is unchanged; adding, destroying or unlisting a
  // component moves the counter and so outdates every entry at once. A null result is cached as
  // well, which spares repeated searches for a type that has no instance.
  if (cached != latest_.end() && cached->second.atChange == liveChanges_) return cached->second.found;
  Component* found = nullptr;
  // New components are appended to live_, so the first match from the back is the newest one.
  for (auto it = live_.rbegin(); it != live_.rend(); ++it) {
    Component* c = *it;
    if (c && !c->destroyed_ && c->type().isA(type)) {
      found = c;
      break;
    }
  }
  latest_[&type] = {liveChanges_, found};
  return found;
}

// ---- lifecycle ------------------------------------------------------------------

void Runtime::componentAdded(Component* c) {
  ++liveChanges_;
  ++structureVersion_;
  // The component remembers its position in each list, so unlist() and refreshRunning() reach its
  // entries without a search. Whatever moves entries must rewrite these numbers, as
  // compactComponents() does.
  c->liveSlot_ = static_cast<int32_t>(live_.size());
  live_.push_back(c);
  for (int h = 0; h < kHookCount; ++h) {
    c->hookSlot_[h] = static_cast<int32_t>(hookLists_[h].size());
    hookLists_[h].push_back({c, false});
  }
  GameObject* obj = c->gameObject();
  if (obj && obj->activeInHierarchy() && obj->runtime_ == this) wakeComponent(c);
}

void Runtime::wakeComponent(Component* c) {
  try {
    if (!c->awoken_) {
      // Set before the call, so that a handler which leads back here, for instance by toggling its
      // object, cannot run awake() twice.
      c->awoken_ = true;
      c->awake();
    }
    // awake() may have disabled, deactivated or destroyed the component, so its state is read
    // again before onEnable().
    if (c->destroyed_ || !c->gameObject()->activeInHierarchy()) return;
    if (c->enabled_ && !c->enabledCalled_) {
      c->enabledCalled_ = true;
      refreshRunning(c);
      c->onEnable();
      // start() is not called here but queued for the next runPendingStarts(). The two flags keep
      // a component that is switched off and on before then from being queued twice.
      if (!c->started_ && !c->startQueued_) {
        c->startQueued_ = true;
        pendingStart_.push_back(c);
      }
    }
  } catch (const std::exception& e) {
    reportError(c->type().name + " on " + c->name(), e);
  }
}

void Runtime::wake(GameObject* obj) {
  // Components may add components, spawn objects or deactivate their own
  // object while waking, so walk by index and re-check as we go.
  for (size_t i = 0; i < obj->components_.size(); ++i) {
    if (!obj->activeInHierarchy() || obj->destroyed_) return;
    wakeComponent(obj->components_[i].get());
  }
  for (int i = 0; i < obj->childCount(); ++i) {
    GameObject* ch = obj->child(i);
    if (ch->activeSelf() && obj->activeInHierarchy()) wake(ch);
  }
}

void Runtime::disableComponent(Component* c) {
  // enabledCalled_ pairs the handlers: onDisable() runs only after a matching onEnable(), and
  // clearing the flag first makes a nested call return at once.
  if (!c->enabledCalled_) return;
  c->enabledCalled_ = false;
  refreshRunning(c);
  try {
    c->onDisable();
  } catch (const std::exception& e) {
    reportError(c->type().name + ".onDisable", e);
  }
}

void Runtime::sleep(GameObject* obj) {
  for (size_t i = 0; i < obj->components_.size(); ++i) {
    Component* c = obj->components_[i].get();
    disableComponent(c);
    // Routines end when the object goes inactive. Disabling just the component goes through
    // enabledChanged(), which leaves its routines running.
    stopRoutines(c);
  }
  for (int i = 0; i < obj->childCount(); ++i) {
    GameObject* ch = obj->child(i);
    if (ch->activeSelf()) sleep(ch);
  }
}

void Runtime::activationChanged(GameObject* obj, bool nowActive) {
  if (nowActive)
    wake(obj);
  else
    sleep(obj);
}

void Runtime::enabledChanged(Component* c) {
  // Comes before the early return, so the running flags are right even when no handler is due.
  refreshRunning(c);
  GameObject* obj = c->gameObject();
  if (!obj || obj->runtime_ != this || !obj->activeInHierarchy()) return;
  if (c->enabled_)
    wakeComponent(c);
  else
    disableComponent(c);
}

void Runtime::destroyNow(GameObject* obj) {
  if (obj->activeInHierarchy()) sleep(obj);
  // onDestroy for the whole tree, children first seen in hierarchy order.
  std::vector<GameObject*> tree;
  obj->forEachDescendant([&](GameObject* o) { tree.push_back(o); });
  for (GameObject* o : tree) {
    // First pass: every onDestroy() in the tree runs before anything is marked dead, so handlers
    // can still reach other members of the tree through a Ref. Components that never woke get no
    // onDestroy().
    o->destroyed_ = true;
    for (auto& c : o->components_) {
      if (c->destroyed_) continue;
      c->destroyed_ = true;
      ++liveChanges_;
      ++structureVersion_;
      refreshRunning(c.get());
      if (c->awoken_) {
        try {
          c->onDestroy();
        } catch (const std::exception& e) {
          reportError(c->type().name + ".onDestroy", e);
        }
      }
    }
  }
  for (GameObject* o : tree) {
    for (auto& c : o->components_) {
      // Second pass: from here a Ref to these reads null, which is what the three purges below
      // rely on to find entries of dead targets.
      c->markDead();
      unlist(c.get());
    }
    o->markDead();
  }
  std::erase_if(pendingStart_, [](Component* c) { return !c || !c->isAlive(); });
  std::erase_if(invokes_, [](const Invoke& i) { return !i.target; });
  std::erase_if(routines_, [](const RoutineSlot& r) { return !r.owner; });
  // Finally free it: detach from its parent or the top level.
  if (GameObject* p = obj->parent()) {
    p->release(obj);
  } else {
    auto it = std::find_if(roots_.begin(), roots_.end(), [&](auto& r) { return r.get() == obj; });
    if (it != roots_.end()) roots_.erase(it);
  }
}

void Runtime::processDestroyQueue() {
  // An onDestroy() handler may queue more objects. They land in the emptied destroyQueue_ and are
  // handled by another round of this loop in the same frame.
  while (!destroyQueue_.empty()) {
    std::vector<Ref<GameObject>> batch;
    batch.swap(destroyQueue_);
    // A queued child may already be gone with its parent: its Ref reads null.
    for (Ref<GameObject>& o : batch)
      if (o) destroyNow(o.get());
  }
}

void Runtime::unlist(Component* c) {
  ++liveChanges_;
  ++structureVersion_;
  if (c->liveSlot_ >= 0) {
    // The slot is blanked, not erased: erasing would shift later entries, breaking the slot
    // numbers kept by other components and any walk by index in progress.
    live_[static_cast<size_t>(c->liveSlot_)] = nullptr;
    c->liveSlot_ = -1;
    ++deadSlots_;
  }
  for (int h = 0; h < kHookCount; ++h) {
    if (c->hookSlot_[h] < 0) continue;
    hookLists_[h][static_cast<size_t>(c->hookSlot_[h])] = {nullptr, false};
    c->hookSlot_[h] = -1;
    ++deadHookSlots_[h];
  }
}

void Runtime::refreshRunning(Component* c) {
  // All conditions must hold for a hook to be called. A component that is enabled but not yet
  // started is therefore left out, which keeps update() from running before start().
  bool running = c->started_ && !c->destroyed_ && c->enabled_ && c->enabledCalled_ &&
                 (presenting_ || !c->presentsOnly());
  for (int h = 0; h < kHookCount; ++h) {
    if (c->hookSlot_[h] < 0) continue;
    HookEntry& e = hookLists_[h][static_cast<size_t>(c->hookSlot_[h])];
    // Entries that stop running are skipped where they stand; one that
    // starts must be added to the index.
    if (running && !e.running) ++runningVersion_;
    e.running = running;
  }
}

void Runtime::setPresenting(bool on) {
  if (presenting_ == on) return;
  presenting_ = on;
  for (Component* c : live_)
    if (c && c->presentsOnly()) refreshRunning(c);
}

void Runtime::compactComponents() {
  auto compact = [](auto& list, size_t& dead, auto&& componentOf, auto&& slotOf) {
    // Repacks once 64 slots are dead or a quarter of the list is. With 40 entries, 9 dead ones
    // wait (36 < 40) while 10 trigger it (40 < 40 is false).
    if (dead < 64 && dead * 4 < list.size()) return;
    std::erase_if(list, [&](const auto& e) { return componentOf(e) == nullptr; });
    for (size_t i = 0; i < list.size(); ++i) slotOf(componentOf(list[i])) = static_cast<int32_t>(i);
    dead = 0;
  };
  compact(
      live_, deadSlots_, [](Component* c) { return c; },
      [](Component* c) -> int32_t& { return c->liveSlot_; });
  // A hook pass walks its list by index: those lists wait for the pass to end.
  if (hookPasses_ > 0) return;
  // Tests the same limits as the lambda, because indexes stored in runningAt_ go stale when
  // entries move and must be rebuilt by the next pass.
  for (int h = 0; h < kHookCount; ++h)
    if (deadHookSlots_[h] > 0 && (deadHookSlots_[h] >= 64 || deadHookSlots_[h] * 4 >= hookLists_[h].size()))
      ++runningVersion_;  // the compaction below moves entries
  for (int h = 0; h < kHookCount; ++h)
    compact(
        hookLists_[h], deadHookSlots_[h], [](const HookEntry& e) { return e.c; },
        [h](Component* c) -> int32_t& { return c->hookSlot_[h]; });
}

// ---- scenes ---------------------------------------------------------------------

void Runtime::setScenes(std::vector<std::string> buildOrder, SceneBuilder builder) {
  sceneNames_ = std::move(buildOrder);
  sceneBuilder_ = std::move(builder);
}

int Runtime::sceneIndex(const std::string& name) const {
  for (size_t i = 0; i < sceneNames_.size(); ++i)
    if (sceneNames_[i] == name) return static_cast<int>(i);
  return -1;
}

const std::string& Runtime::sceneName(int index) const {
  if (index < 0 || index >= sceneCount()) return kNoScene;
  return sceneNames_[index];
}

const std::string& Runtime::activeSceneName() const {
  return sceneName(activeScene_);
}

void Runtime::loadScene(int buildIndex) {
  if (buildIndex < 0 || buildIndex >= sceneCount()) {
    services.log->info("Scene load refused: no scene at build index " + std::to_string(buildIndex));
    return;
  }
  // Only records the request; frame() carries it out after all hooks have run, so the calling
  // object survives its own call. The last request in a frame wins.
  pendingScene_ = buildIndex;
}

void Runtime::loadScene(const std::string& name) {
  int i = sceneIndex(name);
  if (i < 0) {
    services.log->info("Scene load refused: no scene named '" + name + "'");
    return;
  }
  loadScene(i);
}

void Runtime::loadSceneNow(int buildIndex) {
  if (buildIndex < 0 || buildIndex >= sceneCount())
    throw std::runtime_error("no scene at build index " + std::to_string(buildIndex));
  // Cleared first, so that a loadScene() call made by a handler during this load is kept and
  // served at the end of the next frame.
  pendingScene_ = -1;
  if (services.prefs) services.prefs->flush();
  std::vector<GameObject*> doomed;
  for (auto& r : roots_)
    if (!r->dontDestroyOnLoad) doomed.push_back(r.get());
  for (GameObject* o : doomed) destroyNow(o);
  destroyQueue_.clear();
  compactComponents();
  activeScene_ = buildIndex;
  if (onSceneLoading) onSceneLoading(buildIndex);
  std::vector<std::unique_ptr<GameObject>> objs =
      sceneBuilder_ ? sceneBuilder_(buildIndex) : std::vector<std::unique_ptr<GameObject>>{};
  // Every object of the scene exists before the first of them wakes.
  std::vector<GameObject*> added;
  for (auto& o : objs) {
    GameObject* raw = o.get();
    raw->attachTo(this);
    roots_.push_back(std::move(o));
    added.push_back(raw);
  }
  for (GameObject* o : added)
    if (o->isAlive() && !o->destroyed_ && o->activeInHierarchy()) wake(o);
}

// ---- the frame -------------------------------------------------------------------

void Runtime::runPendingStarts() {
  std::vector<Component*> batch;
  // A start() may wake further components; these go into the emptied queue and start in the next
  // frame.
  batch.swap(pendingStart_);
  for (Component* c : batch) {
    if (!c->isAlive() || c->destroyed_) continue;
    // Cleared even if the component is inactive now, so that wakeComponent() can queue it again
    // when it is next enabled.
    c->startQueued_ = false;
    if (c->started_ || !c->isActiveAndEnabled()) continue;
    c->started_ = true;
    refreshRunning(c);
    try {
      c->start();
    } catch (const std::exception& e) {
      reportError(c->type().name + ".start", e);
    }
  }
}

template <class F>
void Runtime::runHook(Hook hook, F&& fn) {
  static constexpr uint8_t kBits[kHookCount] = {Component::kFixedUpdateHook, Component::kUpdateHook,
                                                Component::kLateUpdateHook, Component::kPoseHook};
  std::vector<HookEntry>& list = hookLists_[hook];
  std::vector<uint32_t>& running = runningAt_[hook];
  // The index is rebuilt only when an entry began running or entries moved. Entries that stopped
  // stay in it and are passed over by the running test below.
  if (runningBuiltAt_[hook] != runningVersion_) {
    running.clear();
    for (size_t i = 0; i < list.size(); ++i)
      if (list[i].running) running.push_back(static_cast<uint32_t>(i));
    runningBuiltAt_[hook] = runningVersion_;
  }
  // Components added during the pass wait for the next one.
  size_t n = list.size();
  const uint64_t version = runningVersion_;
  ++hookPasses_;
  // The pass goes by the index of running entries while it holds; once a
  // call starts another entry running, the rest of the list is walked entry
  // by entry, so that one still runs in this pass when it comes after.
  size_t k = 0, i = 0;
  for (;;) {
    // Example: the index holds 2, 5 and 9, and the call for 5 starts entry 7. The version no
    // longer matches, so the walk goes on with 6, 7, 8 and 9 one by one, and 7 still gets its
    // turn.
    if (runningVersion_ == version) {
      if (k >= running.size()) break;
      i = running[k++];
    } else {
      ++i;
    }
    if (i >= n || i >= list.size()) break;
    if (!list[i].running) continue;
    Component* c = list[i].c;
    try {
      fn(c);
    } catch (const std::exception& e) {
      reportError(c->type().name + " on " + c->name(), e);
    }
    // Still listed here (the call may have destroyed it): a class without
    // this hook of its own leaves the list.
    if (list[i].c == c && (c->hooksNotOwn_ & kBits[hook])) {
      list[i] = {nullptr, false};
      c->hookSlot_[hook] = -1;
      ++deadHookSlots_[hook];
    }
  }
  --hookPasses_;
}

void Runtime::poseForView() {
  runHook(kPose, [](Component* c) { c->poseForView(); });
}

void Runtime::fixedStep() {
  time.inFixedStep = true;
  runHook(kFixedUpdate, [](Component* c) { c->fixedUpdate(); });
  try {
    services.physics->step(time.fixedDeltaTime);
  } catch (const std::exception& e) {
    reportError("physics step", e);
  }
  ++time.fixedStepCount;
  time.inFixedStep = false;
  if (onFixedStepEnd) onFixedStepEnd();
}

void Runtime::frame(float dt) {
  time.unscaledDeltaTime = dt;
  time.unscaledTime += dt;
  // The cap applies before the scale: with a maximum of 0.1 and a scale of 0.5, a dt of 0.5 gives
  // 0.05. The unscaled clock above takes the full dt.
  time.deltaTime = std::min(dt, time.maximumDeltaTime) * time.timeScale;
  time.time += time.deltaTime;
  ++time.frameCount;

  runPostedWork();
  runPendingStarts();

  time.fixedAccumulator += time.deltaTime;
  // A small tolerance keeps 60 fps frames from drifting off the 0.02 s grid.
  while (time.fixedAccumulator >= time.fixedDeltaTime - 1e-6f) {
    // The remainder carries over to later frames. With a step of 0.02, a scaled delta of 0.05 on
    // an empty accumulator gives two steps and leaves 0.01.
    time.fixedAccumulator -= time.fixedDeltaTime;
    fixedStep();
  }

  runHook(kUpdate, [](Component* c) { c->update(); });
  if (!posesOnDemand) poseForView();
  runInvokes();
  runRoutines();
  runHook(kLateUpdate, [](Component* c) { c->lateUpdate(); });

  // Destruction waits until the hooks, delayed calls and routines of this frame are through. The
  // scene load comes last, as it replaces the objects those passes work on.
  processDestroyQueue();
  compactComponents();
  if (pendingScene_ >= 0) loadSceneNow(pendingScene_);
}

// ---- posted work ------------------------------------------------------------------

void Runtime::postToMainThread(std::function<void()> work) {
  std::lock_guard<std::mutex> lock(postedMutex_);
  posted_.push_back(std::move(work));
}

void Runtime::runPostedWork() {
  std::vector<std::function<void()>> batch;
  {
    std::lock_guard<std::mutex> lock(postedMutex_);
    // The lock covers only the swap. Work that posts more work would otherwise block on the mutex
    // its own thread holds; what it posts runs in the next frame.
    batch.swap(posted_);
  }
  for (auto& w : batch) {
    try {
      w();
    } catch (const std::exception& e) {
      reportError("posted work", e);
    }
  }
}

// ---- app events -------------------------------------------------------------------

void Runtime::setFocus(bool focused) {
  focused_ = focused;
  // Handlers may add components, so the walk goes by index and rereads the size; an iterator would
  // not survive the list growing.
  for (size_t i = 0; i < live_.size(); ++i) {
    Component* c = live_[i];
    if (!c || c->destroyed_ || !c->isActiveAndEnabled()) continue;
    try {
      c->onApplicationFocus(focused);
    } catch (const std::exception& e) {
      reportError(c->type().name + ".onApplicationFocus", e);
    }
  }
}

void Runtime::setPaused(bool paused) {
  for (size_t i = 0; i < live_.size(); ++i) {
    Component* c = live_[i];
    if (!c || c->destroyed_ || !c->isActiveAndEnabled()) continue;
    try {
      c->onApplicationPause(paused);
    } catch (const std::exception& e) {
      reportError(c->type().name + ".onApplicationPause", e);
    }
  }
}

// ---- scheduler ----------------------------------------------------------------------

void Runtime::scheduleInvoke(Component* c, const std::string& method, float delay) {
  // A negative delay counts as zero. The sequence number records the order of scheduling for calls
  // that fall due at the same time.
  invokes_.push_back({Ref<Component>(c), method, time.time + std::max(0.0f, delay), ++invokeSeq_});
}

void Runtime::cancelInvoke(Component* c, const std::string* method) {
  std::erase_if(invokes_,
                [&](const Invoke& i) { return i.target.get() == c && (!method || i.method == *method); });
}

bool Runtime::isInvoking(const Component* c, const std::string& method) const {
  for (const Invoke& i : invokes_)
    if (i.target.get() == c && i.method == method) return true;
  return false;
}

void Runtime::runInvokes() {
  std::vector<Invoke> due;
  for (auto it = invokes_.begin(); it != invokes_.end();) {
    if (it->due <= time.time + 1e-9) {
      // Due calls are taken out before any of them runs, so a method that schedules itself again
      // with no delay runs once per frame and does not loop here.
      due.push_back(std::move(*it));
      it = invokes_.erase(it);
    } else {
      ++it;
    }
  }
  std::stable_sort(due.begin(), due.end(), [](const Invoke& a, const Invoke& b) {
    return a.due != b.due ? a.due < b.due : a.seq < b.seq;
  });
  for (Invoke& i : due) {
    Component* c = i.target.get();
    // An earlier call in this batch may have destroyed the target, so each one is checked just
    // before its turn.
    if (!c || c->destroyed_) continue;
    try {
      callMethod(c, i.method, {});
    } catch (const std::exception& e) {
      reportError(c->type().name + "." + i.method + " (delayed call)", e);
    }
  }
}

void Runtime::startRoutine(Component* c, Routine r) {
  if (!r.valid()) return;
  try {
    // Runs at once up to the first wait. A routine that finishes or throws on the way never enters
    // the list.
    r.resume();
  } catch (const std::exception& e) {
    reportError(c->type().name + " routine", e);
    return;
  }
  if (r.done()) return;
  routines_.push_back({Ref<Component>(c), std::move(r), static_cast<double>(time.frameCount)});
}

void Runtime::stopRoutines(Component* c) {
  if (inRoutinePass_) {
    // The routine asking may be one of these: drop them after the pass.
    for (RoutineSlot& r : routines_)
      if (r.owner.get() == c) r.owner = nullptr;
    return;
  }
  std::erase_if(routines_, [&](const RoutineSlot& r) { return r.owner.get() == c || !r.owner; });
}

void Runtime::runRoutines() {
  // Routines resumed here may start or stop others; resume by index over the
  // slots that existed when this frame's pass began.
  size_t n = routines_.size();
  inRoutinePass_ = true;
  for (size_t i = 0; i < n && i < routines_.size(); ++i) {
    RoutineSlot& slot = routines_[i];
    Component* owner = slot.owner.get();
    if (!owner || owner->destroyed_ || slot.routine.done()) continue;
    // A wait begun in a frame ends in a later frame at the earliest.
    if (static_cast<double>(time.frameCount) <= slot.waitUntil) continue;
    if (!slot.routine.ready(time.time)) continue;
    Routine* r = &slot.routine;
    try {
      r->resume();
    } catch (const std::exception& e) {
      reportError(owner->type().name + " routine", e);
    }
    if (i < routines_.size()) routines_[i].waitUntil = static_cast<double>(time.frameCount);
  }
  inRoutinePass_ = false;
  // Removes finished routines together with the slots whose owner stopRoutines() cleared during
  // the pass.
  std::erase_if(routines_, [](const RoutineSlot& r) { return !r.owner || r.routine.done(); });
}

void Runtime::reportError(const std::string& where, const std::exception& e) {
  // Failures are logged and go no further, so one faulty handler does not end the frame. The
  // callers catch std::exception only; anything else thrown passes through them.
  services.log->info("Error in " + where + ": " + e.what());
}

}  // namespace qv
