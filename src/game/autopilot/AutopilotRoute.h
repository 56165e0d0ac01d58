// The authored way through a level: a list of steps on an object of the
// level template, so the route travels with the level it proves.
//
// Steps, one text each (coordinates are x z on the level's ground plan):
//   "F x z [speed]"  drive forward to (x, z), at most `speed` m/s
//   "R x z [speed]"  reverse to (x, z)
//   "wait T"         hold on the brake until the level clock reads T s
//   "hold S"         hold on the brake for S s (a lift on its way up)
//   "sync P A B"     hold until the clock, modulo P s, lies in [A, B):
//                    the moment a timed barrier or bollard lets us through
//   "face x z"       hold until the nose points at (x, z) (rotating platform)
//   "tail x z"       hold until the tail points at (x, z)
//   "stop"           brake to a standstill
#pragma once

#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"

namespace qv {

struct RouteStep {
  enum Kind { Drive, Wait, Hold, Sync, Face, Stop } kind = Stop;
  bool reverse = false;    ///< Drive: reverse gear; Face: the tail, not the nose
  float x = 0, z = 0;      ///< Drive, Face: the point
  float speed = 0;         ///< Drive: the speed cap, 0 = the car's best
  float t = 0;             ///< Wait: the clock; Hold: the duration; Sync: the period
  float from = 0, to = 0;  ///< Sync: the window within the period
};

/// Reads one step; returns "" or what is wrong with it.
std::string parseRouteStep(const std::string& text, RouteStep& out);

class AutopilotRoute : public Component {
  QV_COMPONENT(AutopilotRoute)
 public:
  std::vector<std::string> steps;  ///< as described above, in driving order
  float timeLimit = 60;            ///< level-clock seconds the route may take

  /// The parsed steps; throws std::runtime_error naming the bad step.
  std::vector<RouteStep> parsed() const;
};

/// Level validator: a level's route, if it has one, must parse.
std::string validateLevelRoute(const GameObject& root);

}  // namespace qv
