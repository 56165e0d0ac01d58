// Drives the car of the current level run along the level's authored route,
// only through the controls a player has: the accelerator, the brake, the
// gear button and the left/right buttons of the button scheme. A pure
// pursuit steers, an on/off speed controller works the pedals.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "game/autopilot/AutopilotRoute.h"
#include "game/levelrun/GameManager.h"
#include "platform/core/Component.h"

namespace qv {

class Runtime;
class Game;
struct GameOptions;

class Autopilot : public Component {
  QV_COMPONENT(Autopilot)
 public:
  float wheelbase = 2.5f;  ///< m; the car's full lock circle is about 4.2 m
  float topSpeed = 2.6f;   ///< m/s cap when a step names none (normal mode tops out near 2.8)
  float lookahead = 2.2f;  ///< m at standstill; grows with speed
  int32_t step = 0;        ///< index of the step being driven
  int32_t hits = 0;        ///< chance hits seen during the run
  bool finished = false;   ///< the route ran out (or the level ended)

  void start() override;
  void update() override;

 private:
  void drive(const RouteStep& s, float dt);
  void hold();  ///< brake, wheels straight
  bool stopped() const;
  float forwardSpeed() const;
  void steerTowards(float input);
  void setPedals(bool accelerate, bool brake);
  Vec3 world(float x, float z) const;
  void nextStep();
  void trace(const char* what) const;

  std::vector<RouteStep> steps_;
  Ref<GameManager> gm_;
  Ref<GameObject> car_;
  Ref<GameObject> frame_;  ///< the route's object: its points are local to it
  Vec3 legStart_;
  bool wasDeduct_ = true;
  bool tracing_ = false;
  float held_ = 0;  ///< s spent on the current hold step
};

/// The outcome of one autopilot run, as the command line prints it.
struct AutopilotResult {
  int mode = 0, level = 0;
  bool completed = false, failed = false;
  float seconds = 0;    ///< the level clock at the end
  int chancesUsed = 0;  ///< chance hits during the run
  int coins = 0;        ///< coins the run paid
  float simulated = 0;  ///< seconds of game time stepped
  std::string json() const;
};

/// Plays one level headless under the autopilot until it is completed,
/// failed, or its route's time limit has passed.
AutopilotResult runAutopilot(Runtime& rt, int mode, int level);

/// One level to play: mode 1 or 2, level from 1.
struct LevelChoice {
  int mode = 1, level = 1;
};

/// Reads "all" (every level the content ships: `levels1` of mode 1, then
/// `levels2` of mode 2) or a list "M:L,M:L,...". False on anything else or
/// on a level the content does not have; `error` then says why.
bool parseLevelChoices(const std::string& text, int levels1, int levels2, std::vector<LevelChoice>* out,
                       std::string* error);

/// Every reflected class-wide value that can be set, as it stands now, to be
/// put back before each level of a many-level run.
class ClassValues {
 public:
  static ClassValues take();
  void restore() const;

 private:
  struct Saved {
    const FieldInfo* field;
    Value value;
  };
  std::vector<Saved> saved_;
};

/// Plays `levels` one after another in this process, each from the state a
/// fresh process starts in: `first` plays the first level, each later one a
/// new Game on `options` (new runtime, physics world and store) with the
/// class-wide values as they stood when `first` was new. Prints one JSON
/// line per level to `out`, as a single run does. True when all completed.
bool runAutopilotLevels(std::unique_ptr<Game> first, const GameOptions& options,
                        const std::vector<LevelChoice>& levels, std::FILE* out);

/// In the window: plays every level of both modes one after another under
/// the autopilot, a few seconds' pause after each. Lives across scene loads.
class AutopilotDemo : public Component {
  QV_COMPONENT(AutopilotDemo)
 public:
  float pauseAfter = 4;  ///< s the finished level stays on screen
  void update() override;

 private:
  Ref<GameManager> driven_;
  float ended_ = 0;
};

}  // namespace qv
