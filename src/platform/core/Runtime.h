// The runtime: live objects, scenes, time, delayed calls, routines and the
// frame loop. One Runtime exists per game process (tests make their own).
//
// A frame:
//   1. start() of components enabled since the last frame
//   2. physics steps: while the accumulator of scaled time holds 0.02 s,
//      fixedUpdate() of every component, then the physics world's step with
//      its contact and trigger callbacks
//   3. update() of every component, then the view poses (poseForView) unless
//      the one who looks asks for them (posesOnDemand)
//   4. due delayed calls, then routines whose wait has ended
//   5. lateUpdate() of every component
// Each per-frame hook runs over its own list, in creation order, holding
// only components whose class overrides that hook: a component whose
// default hook ran once leaves that list.
//   6. destruction of the objects destroyed during the frame
//   7. a scene load requested during the frame
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/core/GameObject.h"
#include "platform/core/Services.h"

namespace qv {

struct Time {
  float deltaTime = 0;          ///< scaled duration of this frame, seconds
  float unscaledDeltaTime = 0;  ///< real duration of this frame, seconds
  double time = 0;              ///< scaled time since start
  double unscaledTime = 0;
  float fixedDeltaTime = 0.02f;  ///< the physics step
  float timeScale = 1;           ///< 0 stops physics, delayed calls and routines
  float maximumDeltaTime = 1.0f / 3.0f;
  int64_t frameCount = 0;
  int64_t fixedStepCount = 0;
  int targetFrameRate = 60;
  bool inFixedStep = false;
  float fixedAccumulator = 0;
};

/// Makes the top-level objects of a scene by build index (the content library does).
using SceneBuilder = std::function<std::vector<std::unique_ptr<GameObject>>(int buildIndex)>;

class Runtime {
 public:
  explicit Runtime(Services services = Services::headless());
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  /// The runtime of this process (the most recently created one).
  static Runtime& current();
  static bool exists();

  Time time;
  Services services;

  // ---- objects ----
  GameObject* createObject(const std::string& name, GameObject* parent = nullptr);
  /// Adds a finished object tree to the active scene and wakes it.
  GameObject* addRoot(std::unique_ptr<GameObject> obj);
  /// Spawns a deep copy of a template at a position and rotation.
  GameObject* instantiate(const TemplateRef& templ, Vec3 position, Quat rotation,
                          GameObject* parent = nullptr);
  /// Spawns a deep copy with the template's own authored placement.
  GameObject* instantiate(const TemplateRef& templ, GameObject* parent = nullptr);
  /// Destroys the object and its children at the end of the frame.
  void destroy(GameObject* obj);
  void markDontDestroyOnLoad(GameObject* obj);
  /// First active object of that name, in hierarchy order.
  GameObject* find(const std::string& name) const;
  const std::vector<std::unique_ptr<GameObject>>& roots() const { return roots_; }
  void forEachObject(const std::function<void(GameObject*)>& fn, bool includeInactive = true) const;
  /// The live object with that id, or null.
  GameObject* objectById(uint64_t id) const;
  /// The most recently created live component of that type (or a subtype).
  Component* latestOfType(const TypeInfo& type) const;
  template <class T>
  T* findObjectOfType() const {
    return static_cast<T*>(latestOfType(T::staticType()));
  }

  // ---- scenes ----
  void setScenes(std::vector<std::string> buildOrder, SceneBuilder builder);
  int sceneCount() const { return static_cast<int>(sceneNames_.size()); }
  int sceneIndex(const std::string& name) const;  ///< -1 when unknown
  const std::string& sceneName(int index) const;
  /// Loads a scene at the end of the current frame.
  void loadScene(int buildIndex);
  void loadScene(const std::string& name);
  /// Loads a scene at once (start-up, the driver, tests).
  void loadSceneNow(int buildIndex);
  int activeSceneIndex() const { return activeScene_; }
  const std::string& activeSceneName() const;
  /// Called after every scene load, before the new scene's objects wake.
  std::function<void(int buildIndex)> onSceneLoading;
  /// Called after every physics step (the renderer keeps poses to interpolate).
  std::function<void()> onFixedStepEnd;

  // ---- the frame ----
  void frame(float unscaledDeltaSeconds);
  /// Poses what only a viewer needs (visible wheels on their physics wheels).
  /// The window calls it before drawing a frame, the driver before reading.
  void poseForView();
  /// True: frame() leaves the view poses to whoever calls poseForView() (the
  /// window, the driver, headless runs that look at nothing); false: every
  /// frame poses them after the updates.
  bool posesOnDemand = false;
  /// False while nobody watches or listens (a headless run that only wants
  /// its outcome): the per-frame hooks of components that only present
  /// (Component::presentsOnly) are skipped until it is true again, and
  /// resume from where they stood. True by default.
  void setPresenting(bool on);
  bool presenting() const { return presenting_; }
  /// Runs start() of components enabled since the last frame.
  void runPendingStarts();
  bool hasPendingSceneLoad() const { return pendingScene_ >= 0; }

  // ---- work handed over from other threads ----
  /// Queues `work` to run on the main thread at the start of the next frame,
  /// in the order posted. Safe to call from any thread.
  void postToMainThread(std::function<void()> work);
  /// Runs what other threads have posted so far (the frame does this first).
  void runPostedWork();

  // ---- app events ----
  void setFocus(bool focused);
  void setPaused(bool paused);
  bool hasFocus() const { return focused_; }

  // ---- scheduler (used by Component) ----
  void scheduleInvoke(Component* c, const std::string& method, float delay);
  void cancelInvoke(Component* c, const std::string* method);
  bool isInvoking(const Component* c, const std::string& method) const;
  void startRoutine(Component* c, Routine r);
  void stopRoutines(Component* c);
  size_t pendingInvokeCount() const { return invokes_.size(); }
  size_t routineCount() const { return routines_.size(); }

  /// Changes whenever a component comes or goes, an object is switched on
  /// or off, or an object changes parent: what a component gathered from a
  /// tree (getComponentsInChildren) holds while it stays the same.
  uint64_t structureVersion() const { return structureVersion_; }
  void noteStructureChange() { ++structureVersion_; }

  // ---- lifecycle plumbing (used by GameObject) ----
  void componentAdded(Component* c);
  void activationChanged(GameObject* obj, bool nowActive);
  void enabledChanged(Component* c);
  uint64_t nextObjectId() { return ++lastId_; }

  /// Errors raised by game code inside callbacks are logged, never fatal.
  void reportError(const std::string& where, const std::exception& e);

 private:
  struct Invoke {
    Ref<Component> target;
    std::string method;
    double due;
    uint64_t seq;
  };
  struct RoutineSlot {
    Ref<Component> owner;
    Routine routine;
    double waitUntil;
  };

  void wake(GameObject* obj);
  void wakeComponent(Component* c);
  void sleep(GameObject* obj);
  void disableComponent(Component* c);
  void destroyNow(GameObject* obj);
  void processDestroyQueue();
  void runInvokes();
  void runRoutines();
  void fixedStep();
  enum Hook { kFixedUpdate, kUpdate, kLateUpdate, kPose, kHookCount };
  template <class F>
  void runHook(Hook hook, F&& fn);
  void unlist(Component* c);
  /// Writes c's running state into its hook entries; called wherever one of
  /// the flags it caches changes.
  void refreshRunning(Component* c);
  uint64_t structureVersion_ = 0;
  bool presenting_ = true;
  void compactComponents();

  std::vector<std::unique_ptr<GameObject>> roots_;
  std::vector<Component*> live_;  ///< in creation order; null slots are compacted away
  size_t deadSlots_ = 0;
  /// One component on a hook list. `running` caches started, enabled, awake
  /// and not destroyed, so a pass over a list of mostly idle components
  /// (the other levels' objects lie inactive in the scene) reads the list
  /// alone instead of every component's flags.
  struct HookEntry {
    Component* c;
    bool running;
  };
  /// Per hook: the live components that may override it, in creation order.
  std::vector<HookEntry> hookLists_[kHookCount];
  /// Per hook: the indices of its running entries, built at runningVersion_
  /// (a pass walks these; most of a list sits idle for whole levels).
  std::vector<uint32_t> runningAt_[kHookCount];
  uint64_t runningBuiltAt_[kHookCount] = {};
  /// Changes when an entry starts running or an index moves (compaction).
  uint64_t runningVersion_ = 1;
  size_t deadHookSlots_[kHookCount] = {};
  int hookPasses_ = 0;  ///< hook passes running: their lists keep their indices
  /// latestOfType's answers, good while no component came or went (game
  /// code asks for the same few types every frame).
  uint64_t liveChanges_ = 0;
  struct LatestFound {
    uint64_t atChange;
    Component* found;
  };
  mutable std::unordered_map<const TypeInfo*, LatestFound> latest_;
  std::vector<Component*> pendingStart_;
  std::vector<Ref<GameObject>> destroyQueue_;
  bool inRoutinePass_ = false;
  std::vector<Invoke> invokes_;
  uint64_t invokeSeq_ = 0;
  std::vector<RoutineSlot> routines_;
  std::vector<std::string> sceneNames_;
  SceneBuilder sceneBuilder_;
  int activeScene_ = -1;
  int pendingScene_ = -1;
  uint64_t lastId_ = 0;
  bool focused_ = true;
  std::mutex postedMutex_;
  std::vector<std::function<void()>> posted_;
  Runtime* previous_ = nullptr;
};

inline Runtime& runtime() {
  return Runtime::current();
}

}  // namespace qv
