// The garage's cars drive like their bodies: each shipped car, spawned from
// its template into a real level run and set down on open flat ground, is
// driven with the player's controls on the real wheel model and measured,
// and the garage's figures for it are checked against what it did.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "game/vehicle/CarBase.h"
#include "menu/CarFigures.h"
#include "platform/physics/Physics.h"
#include "platform/services/Input.h"
#include "support/GameFixture.h"

namespace qv {
namespace {

constexpr int kCars = 15;
constexpr float k30kmh_mps = 30.0f / 3.6f;

/// What one car did on open ground.
struct Driven {
  float mass_kg = 0;
  float timeTo30kmh_s = 0;   ///< in the fastest speed mode, from a standstill
  float circle_m = 0;        ///< width of the path at full lock in the normal mode
  float cornering_mps2 = 0;  ///< sideways acceleration held in a full-lock slide in the fastest mode
  DriveFigures figures;      ///< what the garage says about it
};

class CarStyles : public GameFixture {
 protected:
  /// A level run in `speedMode`, its own car parked out of the way, and a
  /// fresh copy of car `car` standing on a wide flat slab far from the level.
  GameObject* spawnOnOpenGround(int car, int speedMode) {
    prefs().setInt("speedSet", speedMode);
    GameManager& gm = play(1, 1, car);
    GameManager::control_type = Control::IsTilt;
    rt().services.input->editorControls = false;
    GameObject* levelCar = gm._vehicles.get();
    const Vec3 start = levelCar->position();
    const float levelDrag = levelCar->getComponent<Rigidbody>()->getDrag();
    levelCar->setActive(false);

    const Vec3 open = start + Vec3{3000, 0, 3000};
    GameObject* slab = rt().createObject("OpenGround");
    slab->setPosition(open + Vec3{0, -0.5f, 0});
    slab->addComponent<BoxCollider>()->size = {2000, 1, 2000};
    GameObject* copy = rt().instantiate(gm.Cars[static_cast<size_t>(car)], open + Vec3{0, 0.3f, 0}, Quat{});
    rt().runPendingStarts();
    // The speed mode sets the drag of the run's car; the copy drives in the same mode.
    copy->getComponent<Rigidbody>()->setDrag(levelDrag);
    rt().services.input->setAcceleration({});
    seconds(1.5f);  // settled on its springs
    return copy;
  }

  static float speedOf(GameObject* car) { return car->getComponent<Rigidbody>()->velocity().length(); }

  Driven drive(int car) {
    Driven d;
    {
      GameObject* c = spawnOnOpenGround(car, 2);
      d.mass_kg = c->getComponent<Rigidbody>()->mass;
      d.figures = driveFiguresOf(*c);
      GameManager::gear = true;
      GameManager::accelerate = true;
      int frames60 = 0;
      while (speedOf(c) < k30kmh_mps && frames60 < 60 * 20) {
        frames(1);
        ++frames60;
      }
      d.timeTo30kmh_s = frames60 / 60.0f;
      GameManager::accelerate = false;
    }
    {
      GameObject* c = spawnOnOpenGround(car, 0);
      // Half a g of sideways tilt is full lock to the right.
      rt().services.input->setAcceleration({0.5f, 0, 0});
      GameManager::gear = true;
      GameManager::accelerate = true;
      seconds(4);  // onto the circle at a steady speed
      float lo = 1e9f, hi = -1e9f;
      for (int i = 0; i < 60 * 14; ++i) {  // well over one lap
        frames(1);
        lo = std::min(lo, c->position().x);
        hi = std::max(hi, c->position().x);
      }
      d.circle_m = hi - lo;
      GameManager::accelerate = false;
    }
    {
      // Flat out, then full lock: the tyres give up, and how hard the car
      // still turns is what they grip.
      GameObject* c = spawnOnOpenGround(car, 2);
      GameManager::gear = true;
      GameManager::accelerate = true;
      seconds(4);
      rt().services.input->setAcceleration({0.5f, 0, 0});
      seconds(1.5f);
      float sum = 0;
      const int n = 60;
      for (int i = 0; i < n; ++i) {
        frames(1);
        const Rigidbody* body = c->getComponent<Rigidbody>();
        sum += std::fabs(body->angularVelocity().y) * body->velocity().length();
      }
      d.cornering_mps2 = sum / n;
      GameManager::accelerate = false;
    }
    return d;
  }
};

const char* const kStyle[kCars] = {"saloon", "hatch",   "coupe", "estate", "roadster",
                                   "pickup", "van",     "SUV",   "cabrio", "rally",
                                   "muscle", "classic", "sport", "luxury", "supercar"};

// Each row: a car that should clearly out-do another in one respect.
TEST_F(CarStyles, EachBodyStyleDrivesLikeWhatItIs) {
  enum class Respect { Heavier, QuickerTo30, TighterCircle, MoreGrip };
  struct Row {
    int better, worse;
    Respect respect;
    float ratio;  ///< worse / better at least this (heavier: better / worse)
  } rows[] = {
      {6, 1, Respect::Heavier, 1.5f},          // a van weighs half as much again as a hatch
      {7, 0, Respect::Heavier, 1.3f},          // an SUV against a saloon
      {14, 6, Respect::QuickerTo30, 1.3f},     // a supercar leaves a van standing
      {12, 3, Respect::QuickerTo30, 1.2f},     // a sports car against an estate
      {10, 5, Respect::QuickerTo30, 1.2f},     // muscle against a pickup
      {1, 6, Respect::TighterCircle, 1.25f},   // a hatch turns where a van cannot
      {1, 13, Respect::TighterCircle, 1.25f},  // ... or a long luxury saloon
      {9, 0, Respect::TighterCircle, 1.05f},   // a rally car has more lock than a saloon
      {14, 6, Respect::MoreGrip, 1.1f},        // a supercar corners harder than a van
      {12, 7, Respect::MoreGrip, 1.1f},        // a sports car than an SUV
      {9, 11, Respect::MoreGrip, 1.1f},        // a rally car than a classic on narrow tyres
  };
  Driven d[kCars];
  bool done[kCars] = {};
  for (const Row& r : rows)
    for (int car : {r.better, r.worse})
      if (!done[car]) {
        d[car] = drive(car);
        done[car] = true;
      }
  for (const Row& r : rows) {
    const Driven &b = d[r.better], &w = d[r.worse];
    SCOPED_TRACE(std::string(kStyle[r.better]) + " against " + kStyle[r.worse]);
    switch (r.respect) {
      case Respect::Heavier:
        EXPECT_GE(b.mass_kg, r.ratio * w.mass_kg);
        break;
      case Respect::QuickerTo30:
        EXPECT_GE(w.timeTo30kmh_s, r.ratio * b.timeTo30kmh_s)
            << b.timeTo30kmh_s << " s against " << w.timeTo30kmh_s;
        break;
      case Respect::TighterCircle:
        EXPECT_GE(w.circle_m, r.ratio * b.circle_m) << b.circle_m << " m against " << w.circle_m;
        break;
      case Respect::MoreGrip:
        EXPECT_GE(b.cornering_mps2, r.ratio * w.cornering_mps2)
            << b.cornering_mps2 << " m/s2 against " << w.cornering_mps2;
        break;
    }
  }
}

// The garage's bars come from the templates, not from driving: every car is
// driven here, and wherever the figures of two cars differ clearly, the one
// with the better figure does better on the ground.
TEST_F(CarStyles, TheGaragesFiguresRankTheCarsAsTheyDrive) {
  Driven d[kCars];
  for (int car = 0; car < kCars; ++car) {
    d[car] = drive(car);
    SCOPED_TRACE(kStyle[car]);
    // Every car reaches 30 km/h in the fastest mode, and a circle is a circle.
    EXPECT_LT(d[car].timeTo30kmh_s, 12);
    EXPECT_GT(d[car].circle_m, 5);
    EXPECT_LT(d[car].circle_m, 16);
    EXPECT_GT(d[car].figures.acceleration_mps2, 0);
    EXPECT_GT(d[car].figures.turningCircle_m, 0);
  }
  for (int a = 0; a < kCars; ++a)
    for (int b = 0; b < kCars; ++b) {
      SCOPED_TRACE(std::string(kStyle[a]) + " against " + kStyle[b]);
      if (d[a].figures.acceleration_mps2 > 1.08f * d[b].figures.acceleration_mps2) {
        EXPECT_LT(d[a].timeTo30kmh_s, d[b].timeTo30kmh_s);
      }
      if (d[a].figures.turningCircle_m * 1.08f < d[b].figures.turningCircle_m) {
        EXPECT_LT(d[a].circle_m, d[b].circle_m);
      }
    }
}

}  // namespace
}  // namespace qv
