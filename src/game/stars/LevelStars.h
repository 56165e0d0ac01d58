// Stars: a finished level earns one to three, one for finishing, one for
// using no chance, one for parking well. They are kept per level beside the
// rest of the progress (the progress keys and the rewards do not change), and
// a replay keeps the best a level ever earned.
#pragma once

#include <string>

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"

namespace qv {

class PreferenceStore;

/// The painted lines of a parking bay: the rectangle inside them, centred on
/// its object, its length along the object's forward axis.
class ParkingBay : public Component {
  QV_COMPONENT(ParkingBay)
 public:
  float width_m = 3.0f;   ///< between the inner edges of the side lines
  float length_m = 5.0f;  ///< from the open mouth to the inner edge of the end line

  /// How far the car's footprint reaches outside the lines, m (0 or less: inside).
  float overhang(const GameObject& car) const;
  /// Degrees between the car's long axis and the bay's, 0..90: nose-in and
  /// tail-in count alike.
  float misalignment(const GameObject& car) const;
  /// The car stands inside the lines, square to the bay.
  bool parksWell(const GameObject& car) const;

  static constexpr float kMaxMisalignmentDeg = 10.0f;
};

/// What a completed run earned.
struct StarAward {
  bool finished = false;
  bool noChanceUsed = false;
  bool parkedWell = false;
  int count() const { return int(finished) + int(noChanceUsed) + int(parkedWell); }
};

/// The stars of a run that has just finished: the car as it stands in the
/// bay, and the chances it used on the way.
StarAward awardStars(Runtime& rt, const GameObject& car, int chancesUsed);

/// The bay of the level nearest the car (a level has one; the nearest wins
/// if an author draws more), or null.
ParkingBay* bayNearest(Runtime& rt, const GameObject& car);

/// The store key of a level's best stars: "stars<mode>_<level>".
std::string starsKey(int mode, int level);
/// The best stars a level has earned, 0..3.
int storedStars(const PreferenceStore& prefs, int mode, int level);
/// Keeps the better of the stored stars and these; returns the stored best.
int recordStars(PreferenceStore& prefs, int mode, int level, int stars);
/// The stars of levels 1..levelCount of a mode, summed.
int modeStars(const PreferenceStore& prefs, int mode, int levelCount);

}  // namespace qv
