#include "menu/CarFigures.h"

#include <algorithm>
#include <cmath>

#include "game/vehicle/CarBase.h"
#include "game/vehicle/WHeelGroup.h"
#include "platform/physics/Physics.h"
#include "platform/physics/WheelCollider.h"
#include "platform/ui/UI.h"

namespace qv {

namespace {

constexpr float kGravity_mps2 = 9.81f;

const WheelCollider* colliderOf(const Ref<WHeel>& w) {
  return w ? w->wC.get() : nullptr;
}

/// `value` placed between `lo` and `hi` as a bar share from `least` to 1;
/// every car gets the full bar when they all share one value.
float share(float value, float lo, float hi, float least) {
  if (hi - lo < 1e-6f) return 1;
  return least + (1 - least) * std::clamp((value - lo) / (hi - lo), 0.0f, 1.0f);
}

}  // namespace

DriveFigures driveFiguresOf(const GameObject& car) {
  DriveFigures f;
  const CarBase* base = car.getComponent<CarBase>();
  const Rigidbody* body = car.getComponent<Rigidbody>();
  const WHeelGroup* group = base ? base->WG.get() : nullptr;
  if (!base || !body || !group || body->mass <= 0) return f;
  const WheelCollider* fl = colliderOf(group->FL);
  const WheelCollider* fr = colliderOf(group->FR);
  const WheelCollider* rl = colliderOf(group->RL);
  const WheelCollider* rr = colliderOf(group->RR);
  if (!fl || !fr || !rl || !rr) return f;

  f.topSpeed_mps = base->speedLimit;

  // Every wheel is driven: each pushes with its torque over its radius, but
  // no harder than its tyre grips under a quarter of the car's weight.
  float force_N = 0;
  for (const WheelCollider* w : {fl, fr, rl, rr}) {
    const float pushed = w->radius > 0 ? base->maxTourq / w->radius : 0.0f;
    force_N += std::min(pushed, w->forwardFriction * body->mass * kGravity_mps2 / 4);
  }
  f.acceleration_mps2 = force_N / body->mass;

  // The front pair steer to the same angle about the rear axle's line: the
  // outer front wheel runs on wheelbase / sin(lock) and the body's far side a
  // half track beyond it.
  const Vec3 front = (fl->gameObject()->localPosition() + fr->gameObject()->localPosition()) * 0.5f;
  const Vec3 rear = (rl->gameObject()->localPosition() + rr->gameObject()->localPosition()) * 0.5f;
  const float wheelbase_m = std::fabs(front.z - rear.z);
  const float track_m = std::fabs(fl->gameObject()->localPosition().x - fr->gameObject()->localPosition().x);
  const float lock_rad = std::clamp(base->maxSteeringAngle, 1.0f, 89.0f) * kDeg2Rad;
  f.turningCircle_m = 2 * wheelbase_m / std::sin(lock_rad) + track_m;
  return f;
}

QV_DEFINE_COMPONENT(CarFigures, Component)
void CarFigures::reflect(ClassBuilder<CarFigures>& r) {
  r.field("cars", &CarFigures::cars)
      .field("nameText", &CarFigures::nameText)
      .field("topSpeedFill", &CarFigures::topSpeedFill)
      .field("accelerationFill", &CarFigures::accelerationFill)
      .field("turningFill", &CarFigures::turningFill)
      .field("leastShare", &CarFigures::leastShare, range(0, 1));
}

void CarFigures::start() {
  measure();
  show(shownIndex());
}

void CarFigures::update() {
  // The garage switches the shown car by activating its model; the bars
  // follow whichever that is, whoever switched it.
  const int index = shownIndex();
  if (index != shown_) show(index);
}

void CarFigures::measure() {
  figures_.clear();
  if (!cars) return;
  for (int i = 0; i < cars->childCount(); ++i) figures_.push_back(driveFiguresOf(*cars->child(i)));
}

int CarFigures::shownIndex() const {
  if (!cars) return -1;
  for (int i = 0; i < cars->childCount(); ++i)
    if (cars->child(i)->activeSelf()) return i;
  return -1;
}

std::array<float, 3> CarFigures::sharesOf(int index) const {
  if (index < 0 || index >= static_cast<int>(figures_.size())) return {0, 0, 0};
  float topLo = 1e9f, topHi = -1e9f, accLo = 1e9f, accHi = -1e9f, turnLo = 1e9f, turnHi = -1e9f;
  for (const DriveFigures& f : figures_) {
    topLo = std::min(topLo, f.topSpeed_mps);
    topHi = std::max(topHi, f.topSpeed_mps);
    accLo = std::min(accLo, f.acceleration_mps2);
    accHi = std::max(accHi, f.acceleration_mps2);
    turnLo = std::min(turnLo, f.turningCircle_m);
    turnHi = std::max(turnHi, f.turningCircle_m);
  }
  const DriveFigures& f = figures_[static_cast<size_t>(index)];
  // A turning circle is better the smaller it is: the tightest fills the bar.
  return {share(f.topSpeed_mps, topLo, topHi, leastShare),
          share(f.acceleration_mps2, accLo, accHi, leastShare),
          share(-f.turningCircle_m, -turnHi, -turnLo, leastShare)};
}

void CarFigures::show(int index) {
  shown_ = index;
  const bool valid = index >= 0 && cars && index < cars->childCount();
  if (Text* t = nameText ? nameText->getComponent<Text>() : nullptr) {
    const CarBase* car = valid ? cars->child(index)->getComponent<CarBase>() : nullptr;
    t->text = car ? car->carName : "";
  }
  const std::array<float, 3> shares = sharesOf(index);
  const Ref<GameObject>* fills[] = {&topSpeedFill, &accelerationFill, &turningFill};
  for (int i = 0; i < 3; ++i)
    if (UIRect* rect = *fills[i] ? (*fills[i])->getComponent<UIRect>() : nullptr)
      rect->anchorMax.x = shares[i];
}

}  // namespace qv
