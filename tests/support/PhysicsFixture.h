// A headless runtime on the Bullet world, with helpers to lay out static
// ground and props and to build a ~1200 kg test car the way car templates
// are authored: root with Rigidbody, body BoxCollider, CarBase, WHeelGroup,
// EngineSound and AudioSource; four wheel objects tagged "Wheels" with
// WheelCollider and WHeel; visible wheel and caliper objects; COM marker,
// "CAR_BONNET" and the three light objects.
#pragma once

#include <array>
#include <cmath>
#include <memory>
#include <string>

#include "ClassValues.h"
#include "game/levelrun/GameManager.h"
#include "game/vehicle/CarBase.h"
#include "game/vehicle/EngineSound.h"
#include "game/vehicle/WHeelGroup.h"
#include "platform/audio/Audio.h"
#include "platform/core/Runtime.h"
#include "platform/physics/BulletPhysics.h"
#include "platform/physics/WheelCollider.h"
#include "platform/render/Render.h"
#include "platform/services/Input.h"
#include "platform/services/Log.h"
#include "session/PlaySelection.h"

namespace qv::test {

struct CarOptions {
  Vec3 position;
  Quat rotation;
  Vec3 carScale = Vec3::one();
  float mass = 1200;
  float drag = 2.5f;  ///< normal speed mode
  float maxSteeringAngle = 35;
  float speedLimit = 12;
  bool activeCar = true;
  // Parts a broken template may lack.
  bool rigidbody = true;
  bool wheelGroup = true;
  bool comMarker = true;
  std::string carName = "Test Car";  ///< "" for a template that forgot its name
};

/// The parts of a test car, for the tests to poke at.
struct TestCar {
  GameObject* root = nullptr;
  Rigidbody* body = nullptr;
  CarBase* car = nullptr;
  WHeelGroup* group = nullptr;
  std::array<WHeel*, 4> wheels{};             ///< FL, FR, RL, RR
  std::array<WheelCollider*, 4> colliders{};  ///< FL, FR, RL, RR
  EngineSound* engine = nullptr;
  AudioSource* source = nullptr;
  GameObject* com = nullptr;
  std::shared_ptr<Material> paint, stopMaterial;
  std::shared_ptr<AudioClip> startClip, loopClip;

  Vec3 position() const { return root->position(); }
  Vec3 forward() const { return root->forward(); }
  float speed() const { return body->velocity().length(); }
};

/// The authored palette of the test car.
inline std::vector<Color> testPalette() {
  return {Color::from8(200, 30, 30), Color::from8(30, 160, 60), Color::from8(20, 60, 200)};
}

/// Builds the car's object tree outside any runtime, as the content library
/// holds a template: nothing is awake until it is added to a runtime.
inline std::unique_ptr<GameObject> makeCarTree(const CarOptions& o, TestCar& out) {
  auto root = std::make_unique<GameObject>("TestCar");
  GameObject* r = root.get();
  r->setLocalPosition(o.position);
  r->setLocalRotation(o.rotation);
  out.root = r;

  if (o.rigidbody) {
    out.body = r->addComponent<Rigidbody>();
    out.body->mass = o.mass;
    out.body->drag = o.drag;
    out.body->angularDrag = 0.5f;
  }
  auto* box = r->addComponent<BoxCollider>();
  box->size = {1.8f, 0.9f, 4.2f};
  box->center = {0, 0.75f, 0};

  out.car = r->addComponent<CarBase>();
  out.car->carName = o.carName;
  out.car->CarScale = o.carScale;
  out.car->maxSteeringAngle = o.maxSteeringAngle;
  out.car->speedLimit = o.speedLimit;
  out.car->ActiveCar = o.activeCar;
  out.car->defaultColor = 1;
  out.car->colors = testPalette();
  out.paint = std::make_shared<Material>();
  out.paint->name = "test_paint";
  out.paint->color = Color::white();
  out.car->_body_material = out.paint;
  out.stopMaterial = std::make_shared<Material>();
  out.stopMaterial->name = "test_stoplight";
  out.car->stopMaterial = out.stopMaterial;

  if (o.wheelGroup) {
    out.group = r->addComponent<WHeelGroup>();
    out.car->WG = out.group;
  }

  out.startClip = std::make_shared<AudioClip>();
  out.startClip->name = "engine_start";
  out.startClip->length = 1.5f;
  out.loopClip = std::make_shared<AudioClip>();
  out.loopClip->name = "engine_loop";
  out.loopClip->recipe = "engine";
  out.source = r->addComponent<AudioSource>();
  out.source->clip = out.startClip;
  out.source->playOnAwake = true;
  out.source->loop = true;
  out.source->volume = 0.9f;
  out.source->pitch = 1.1f;
  out.engine = r->addComponent<EngineSound>();
  out.engine->EngineClip = out.loopClip;
  out.engine->engineStartClip = out.startClip;

  if (o.comMarker) {
    out.com = r->createChild("COM");
    out.com->setLocalPosition({0, 0.45f, 0.1f});
    out.car->COM = out.com;
  }
  r->createChild("CAR_BONNET")->setLocalPosition({0, 1.45f, 0.6f});
  out.car->stopLights = r->createChild("StopLights");
  out.car->backLights = r->createChild("BackLights");
  out.car->frontLights = r->createChild("FrontLights");
  out.car->stopLights->setActive(false);
  out.car->backLights->setActive(false);

  const char* names[] = {"FL", "FR", "RL", "RR"};
  const Vec3 mounts[] = {
      {-0.8f, 0.45f, 1.3f}, {0.8f, 0.45f, 1.3f}, {-0.8f, 0.45f, -1.3f}, {0.8f, 0.45f, -1.3f}};
  for (int i = 0; i < 4; ++i) {
    GameObject* w = r->createChild(names[i]);
    w->tag = "Wheels";
    w->setLocalPosition(mounts[i]);
    WheelCollider* wc = w->addComponent<WheelCollider>();
    WHeel* wh = w->addComponent<WHeel>();
    wh->wC = wc;
    GameObject* mesh = r->createChild(std::string(names[i]) + "_mesh");
    auto* mr = mesh->addComponent<MeshRenderer>();
    mr->shape = "cylinder";
    mr->size = {0.7f, 0.25f, 0.7f};
    wh->wMesh = mesh;
    wh->balata = r->createChild(std::string(names[i]) + "_caliper");
    out.wheels[i] = wh;
    out.colliders[i] = wc;
  }
  if (out.group) {
    out.group->FL = out.wheels[0];
    out.group->FR = out.wheels[1];
    out.group->RL = out.wheels[2];
    out.group->RR = out.wheels[3];
  }
  return root;
}

/// A runtime whose physics is the Bullet world, one 0.02 s step per frame.
class PhysicsScene {
 public:
  PhysicsScene() {
    resetClassWideValues();
    Services s = Services::headless();
    s.log->echoToStderr = false;
    s.physics = makeBulletPhysics();
    rt_ = std::make_unique<Runtime>(std::move(s));
  }

  Runtime& rt() { return *rt_; }
  Input& input() { return *rt_->services.input; }
  PhysicsWorld& physics() { return *rt_->services.physics; }

  void steps(int n) {
    for (int i = 0; i < n; ++i) rt_->frame(0.02f);
  }
  void seconds(float s) { steps(static_cast<int>(std::lround(s / 0.02f))); }

  /// A static box whose top face is at `topY`.
  GameObject* ground(float size = 400, float topY = 0) {
    return staticBox("ground", {0, topY - 0.5f, 0}, {size, 1, size});
  }
  GameObject* staticBox(const std::string& name, Vec3 pos, Vec3 size, Quat rot = {}) {
    GameObject* o = rt_->createObject(name);
    o->setPositionAndRotation(pos, rot);
    o->addComponent<BoxCollider>()->size = size;
    return o;
  }
  GameObject* dynamicBox(const std::string& name, Vec3 pos, Vec3 size, float mass) {
    auto obj = std::make_unique<GameObject>(name);
    obj->setLocalPosition(pos);
    obj->addComponent<Rigidbody>()->mass = mass;
    obj->addComponent<BoxCollider>()->size = size;
    return rt_->addRoot(std::move(obj));
  }

  /// The level run the drive step needs (an empty one: no level, no cars).
  GameManager* levelRun() {
    GameObject* o = rt_->createObject("GameManager");
    return o->addComponent<GameManager>();
  }

  TestCar car(const CarOptions& o = {}) {
    TestCar c;
    auto tree = makeCarTree(o, c);
    rt_->addRoot(std::move(tree));
    return c;
  }

 private:
  std::unique_ptr<Runtime> rt_;
};

}  // namespace qv::test
