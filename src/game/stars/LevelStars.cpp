/*
 * Judges a finished run and keeps each level's best result in the preference store. awardStars()
 * picks the nearest active bay and tests the car's footprint against it in the bay's own space.
 * The caller hands the resulting count to recordStars(). Both that comparison and the mode total
 * read through storedStars(), so its clamp covers them too.
 */
#include "game/stars/LevelStars.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Runtime.h"
#include "platform/physics/Physics.h"
#include "platform/prefs/PreferenceStore.h"

namespace qv {

QV_DEFINE_COMPONENT(ParkingBay, Component)
void ParkingBay::reflect(ClassBuilder<ParkingBay>& r) {
  r.field("width_m", &ParkingBay::width_m).field("length_m", &ParkingBay::length_m);
}

namespace {

/// The car's footprint: the box of its body collider, or a mid-sized car's
/// where it has none.
void footprint(const GameObject& car, Vec3& center, Vec3& half) {
  if (auto* box = const_cast<GameObject&>(car).getComponent<BoxCollider>()) {
    center = box->center;
    half = box->size * 0.5f;
    return;
  }
  center = {};
  half = {0.9f, 0.5f, 2.2f};
}

}  // namespace

float ParkingBay::overhang(const GameObject& car) const {
  Vec3 center, half;
  footprint(car, center, half);
  const GameObject& bay = *gameObject();
  float worst = -1e9f;
  for (int i = 0; i < 4; ++i) {
    // Bit 0 of i picks the side and bit 1 the end, at the height of the box's centre.
    Vec3 corner = center + Vec3{i & 1 ? half.x : -half.x, 0, i & 2 ? half.z : -half.z};
    Vec3 local = bay.inverseTransformPoint(car.transformPoint(corner));
    // With a width of 3, a corner at local x = -1.7 gives 1.7 - 1.5 = 0.2 m outside.
    worst = std::max(worst, std::fabs(local.x) - width_m * 0.5f);
    worst = std::max(worst, std::fabs(local.z) - length_m * 0.5f);
  }
  return worst;
}

float ParkingBay::misalignment(const GameObject& car) const {
  Vec3 a = car.forward(), b = gameObject()->forward();
  // Only the heading counts, so pitch is dropped; a car pointing straight up has none left and
  // gets 90, which fails parksWell().
  a.y = b.y = 0;
  float la = a.length(), lb = b.length();
  if (la < 1e-4f || lb < 1e-4f) return 90.0f;
  float c = std::fabs(dot(a, b)) / (la * lb);
  // Rounding can push c just above 1, where acos would give NaN.
  return std::acos(std::clamp(c, 0.0f, 1.0f)) * kRad2Deg;
}

bool ParkingBay::parksWell(const GameObject& car) const {
  return overhang(car) <= 0 && misalignment(car) <= kMaxMisalignmentDeg;
}

ParkingBay* bayNearest(Runtime& rt, const GameObject& car) {
  ParkingBay* best = nullptr;
  float bestDistance = 0;
  rt.forEachObject(
      [&](GameObject* o) {
        auto* bay = o->getComponent<ParkingBay>();
        if (!bay || !o->activeInHierarchy()) return;
        float d = distance(o->position(), car.position());
        if (!best || d < bestDistance) {
          best = bay;
          bestDistance = d;
        }
      },
      false);
  return best;
}

StarAward awardStars(Runtime& rt, const GameObject& car, int chancesUsed) {
  StarAward a;
  a.finished = true;
  a.noChanceUsed = chancesUsed == 0;
  ParkingBay* bay = bayNearest(rt, car);
  // Without a bay this star is lost, but the other two still stand.
  a.parkedWell = bay && bay->parksWell(car);
  return a;
}

std::string starsKey(int mode, int level) {
  return "stars" + std::to_string(mode) + "_" + std::to_string(level);
}

int storedStars(const PreferenceStore& prefs, int mode, int level) {
  // A damaged store shows no more than three and no fewer than none.
  return std::clamp(prefs.getInt(starsKey(mode, level), 0), 0, 3);
}

int recordStars(PreferenceStore& prefs, int mode, int level, int stars) {
  const int best = std::max(storedStars(prefs, mode, level), std::clamp(stars, 0, 3));
  // Compares with the raw value, so a stored 7 is rewritten as 3 even after a poorer run.
  if (best != prefs.getInt(starsKey(mode, level), 0)) prefs.setInt(starsKey(mode, level), best);
  return best;
}

int modeStars(const PreferenceStore& prefs, int mode, int levelCount) {
  int total = 0;
  for (int level = 1; level <= levelCount; ++level) total += storedStars(prefs, mode, level);
  return total;
}

}  // namespace qv
