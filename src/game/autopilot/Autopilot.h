// Drives the car of the current level run along the level's authored route,
// only through the controls a player has: the accelerator, the brake, the
// gear button and the left/right buttons of the button scheme. A pure
// pursuit steers, an on/off speed controller works the pedals.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "game/autopilot/AutopilotRoute.h"
#include "game/levelrun/GameManager.h"
#include "platform/core/Component.h"

namespace qv {

class Runtime;

/// How far a run strays from the exact authored driving, to prove a level has
/// margin: a player never drives a route at exactly the autopilot's speed,
/// nor presses a button the frame they decide to.
struct AutopilotPerturbation {
  float speedScale = 1;    ///< every speed cap of the route, times this
  float inputDelay_s = 0;  ///< each button press reaches the game this much later
};

class Autopilot : public Component {
  QV_COMPONENT(Autopilot)
 public:
  float wheelbase = 2.5f;  ///< m; the car's full lock circle is about 4.2 m
  float topSpeed = 2.6f;   ///< m/s cap when a step names none (normal mode tops out near 2.8)
  float lookahead = 2.2f;  ///< m at standstill; grows with speed
  int32_t step = 0;        ///< index of the step being driven
  int32_t hits = 0;        ///< chance hits seen during the run
  bool finished = false;   ///< the route ran out (or the level ended)
  AutopilotPerturbation perturbation;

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
  /// Every press goes through here: at once, or after the input delay.
  enum class Press { Accelerate, Brake, Gear, Steer };
  void press(Press what, int32_t value);
  void deliverDuePresses();

  struct PendingPress {
    double due_s;  ///< unscaled run time at which the game gets it
    Press what;
    int32_t value;
  };
  std::deque<PendingPress> pending_;
  double clock_s_ = 0;  ///< the autopilot's own time, s
  // What the autopilot has pressed, delivered or not: it decides on these,
  // so a delayed press is not pressed again while on its way.
  bool accelerating_ = false, braking_ = false, forwardGear_ = true;
  int32_t steering_ = 0;

  std::vector<RouteStep> steps_;
  Ref<GameManager> gm_;
  Ref<GameObject> car_;
  Ref<GameObject> frame_;  ///< the route's object: its points are local to it
  Vec3 legStart_;
  bool wasDeduct_ = true;
  bool tracing_ = false;
  float held_ = 0;  ///< s spent on the current hold step
};

/// Which car a headless run drives, and how it strays.
struct AutopilotRunOptions {
  int car = 0;  ///< car index, as the garage numbers them
  AutopilotPerturbation perturbation;
  float stopAfter_s = 0;  ///< s of game time after which the run is left as it stands; 0: to its end
  /// True when somebody watches or listens to the run (an audio render):
  /// the cameras follow and the car's sounds play. False: only the outcome
  /// counts, and they rest (Runtime::setPresenting) until the run ends.
  bool presented = false;
};

/// The outcome of one autopilot run, as the command line prints it.
struct AutopilotResult {
  int mode = 0, level = 0, car = 0;
  bool completed = false, failed = false;
  float seconds = 0;    ///< the level clock at the end
  int chancesUsed = 0;  ///< chance hits during the run
  int coins = 0;        ///< coins the run paid
  float simulated = 0;  ///< seconds of game time stepped
  Vec3 carPosition;     ///< where the car ended, m (not printed: for comparing runs bit for bit)
  Quat carRotation;
  std::string json() const;
};

/// Plays one level headless under the autopilot until it is completed,
/// failed, or its route's time limit has passed.
AutopilotResult runAutopilot(Runtime& rt, int mode, int level, const AutopilotRunOptions& options = {});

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
