#include "game/autopilot/Autopilot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/core/Runtime.h"
#include "platform/physics/Physics.h"
#include "platform/services/Input.h"
#include "session/PlaySelection.h"
#include "session/SaveData.h"

namespace qv {

namespace {

Vec3 flat(Vec3 v) {
  return {v.x, 0, v.z};
}

AutopilotRoute* findRoute(Runtime& rt) {
  AutopilotRoute* found = nullptr;
  rt.forEachObject(
      [&](GameObject* o) {
        if (!found) found = o->getComponent<AutopilotRoute>();
      },
      false);
  return found;
}

}  // namespace

QV_DEFINE_COMPONENT(Autopilot, Component)
void Autopilot::reflect(ClassBuilder<Autopilot>& r) {
  r.field("wheelbase", &Autopilot::wheelbase)
      .field("topSpeed", &Autopilot::topSpeed, unit("m/s"), min(0))
      .field("lookahead", &Autopilot::lookahead)
      .field("step", &Autopilot::step)
      .field("hits", &Autopilot::hits)
      .field("finished", &Autopilot::finished);
}

void Autopilot::start() {
  gm_ = Ref<GameManager>(GameManager::_instance);
  if (!gm_ || !gm_->_vehicles) {
    finished = true;
    return;
  }
  car_ = gm_->_vehicles;
  legStart_ = flat(car_->position());
  wasDeduct_ = gm_->isdeduct;
  accelerating_ = GameManager::accelerate;
  braking_ = GameManager::brake;
  forwardGear_ = GameManager::gear;
  steering_ = static_cast<int32_t>(gm_->axisValue);
  // QUORVEL_AUTOPILOT_TRACE=1 logs each step and hit, for authoring routes.
  tracing_ = std::getenv("QUORVEL_AUTOPILOT_TRACE") != nullptr;
  if (AutopilotRoute* route = findRoute(runtime())) {
    steps_ = route->parsed();
    frame_ = Ref<GameObject>(route->gameObject());
  }
  if (steps_.empty()) finished = true;
}

Vec3 Autopilot::world(float x, float z) const {
  // Route points are on the level's own ground plan, wherever it was spawned.
  return flat(frame_ ? frame_->transformPoint({x, 0, z}) : Vec3{x, 0, z});
}

float Autopilot::forwardSpeed() const {
  auto* body = car_ ? car_->getComponent<Rigidbody>() : nullptr;
  return body ? dot(body->velocity(), car_->forward()) : 0.0f;
}

bool Autopilot::stopped() const {
  return std::fabs(forwardSpeed()) < 0.15f;
}

void Autopilot::press(Press what, int32_t value) {
  switch (what) {
    case Press::Accelerate:
      accelerating_ = value != 0;
      break;
    case Press::Brake:
      braking_ = value != 0;
      break;
    case Press::Gear:
      forwardGear_ = !forwardGear_;
      break;
    case Press::Steer:
      steering_ = value;
      break;
  }
  pending_.push_back({clock_s_ + perturbation.inputDelay_s, what, value});
  deliverDuePresses();
}

void Autopilot::deliverDuePresses() {
  while (!pending_.empty() && pending_.front().due_s <= clock_s_ + 1e-9) {
    PendingPress p = pending_.front();
    pending_.pop_front();
    switch (p.what) {
      case Press::Accelerate:
        gm_->_accelerate(p.value != 0);
        break;
      case Press::Brake:
        gm_->_brake(p.value != 0);
        break;
      case Press::Gear:
        gm_->_gear();
        break;
      case Press::Steer:
        gm_->GetLR(p.value);
        break;
    }
  }
}

void Autopilot::setPedals(bool accelerate, bool brake) {
  if (accelerating_ != accelerate) press(Press::Accelerate, accelerate);
  if (braking_ != brake) press(Press::Brake, brake);
}

void Autopilot::steerTowards(float input) {
  // The buttons only give full left, full right or centre; the game smooths
  // them, so pressing towards the wanted value holds it closely enough.
  float current = gm_->_current_axis_value;
  int32_t direction = std::fabs(input) < 0.03f && std::fabs(current) < 0.05f ? 0 : input > current ? 1 : -1;
  if (direction != steering_) press(Press::Steer, direction);
}

void Autopilot::hold() {
  setPedals(false, true);
  steerTowards(0);
}

void Autopilot::trace(const char* what) const {
  if (!tracing_) return;
  Vec3 p = car_->position();
  std::fprintf(stderr, "autopilot %6.2fs step %d %s at (%.2f, %.2f, %.2f) speed %.2f\n", gm_->secs, step,
               what, p.x, p.y, p.z, forwardSpeed());
}

void Autopilot::nextStep() {
  trace("done");
  const RouteStep& done = steps_[static_cast<size_t>(step)];
  // Drive legs chain into a polyline; after a hold the car may have been
  // carried elsewhere (a lift, a turntable), so the next leg starts there.
  legStart_ = done.kind == RouteStep::Drive ? world(done.x, done.z) : flat(car_->position());
  ++step;
  held_ = 0;
}

void Autopilot::update() {
  if (!gm_ || !car_) return;
  clock_s_ += runtime().time.unscaledDeltaTime;
  deliverDuePresses();
  if (wasDeduct_ && !gm_->isdeduct) {
    ++hits;
    trace("hit");
  }
  wasDeduct_ = gm_->isdeduct;
  if (gm_->isCompleted || gm_->isFailed) {
    setPedals(false, false);  // the car brakes by itself once completed
    finished = true;
    return;
  }
  if (step >= static_cast<int32_t>(steps_.size())) {
    hold();
    finished = true;
    return;
  }
  if (tracing_ && std::floor(gm_->secs) != std::floor(gm_->secs - runtime().time.deltaTime)) trace("...");
  const RouteStep& s = steps_[static_cast<size_t>(step)];
  switch (s.kind) {
    case RouteStep::Drive:
      drive(s, runtime().time.deltaTime);
      break;
    case RouteStep::Wait:
      hold();
      if (gm_->secs >= s.t) nextStep();
      break;
    case RouteStep::Hold:
      hold();
      held_ += runtime().time.deltaTime;
      if (held_ >= s.t) nextStep();
      break;
    case RouteStep::Sync: {
      hold();
      float phase = std::fmod(gm_->secs, s.t);
      if (phase >= s.from && phase < s.to) nextStep();
      break;
    }
    case RouteStep::Face: {
      hold();
      Vec3 want = (world(s.x, s.z) - flat(car_->position())).normalized();
      Vec3 nose = flat(car_->forward()).normalized() * (s.reverse ? -1.0f : 1.0f);
      if (dot(want, nose) > std::cos(6 * kDeg2Rad)) nextStep();
      break;
    }
    case RouteStep::Stop:
      hold();
      if (stopped()) nextStep();
      break;
  }
}

void Autopilot::drive(const RouteStep& s, float /*dt*/) {
  const bool forwardGear = !s.reverse;
  if (forwardGear_ != forwardGear) {
    // Change gear at a standstill, as a careful driver would.
    if (!stopped()) {
      hold();
      return;
    }
    press(Press::Gear, 0);
  }
  // A delayed gear change is still on its way: wait for it on the brake.
  if (GameManager::gear != forwardGear) {
    hold();
    return;
  }
  const Vec3 p = flat(car_->position());
  const Vec3 b = world(s.x, s.z);
  Vec3 seg = b - legStart_;
  float len = seg.length();
  Vec3 dir = len > 1e-3f ? seg * (1.0f / len) : (b - p).normalized();
  if (len <= 1e-3f) len = 0;
  float along = dot(p - legStart_, dir);
  float remaining = len - along;
  if (remaining < 0.25f || distance(p, b) < 0.4f) {
    nextStep();
    return;
  }

  // Pure pursuit on the leg's line: aim at a point ahead on the line and
  // steer the arc through it. The arc's sign works out the same for both
  // gears, since reversing swings the tail the way the wheels point.
  const float v = forwardSpeed();
  float ahead = std::max(along, 0.0f) + lookahead + 0.5f * std::fabs(v);
  Vec3 aim = legStart_ + dir * ahead;
  Vec3 d = aim - p;
  Vec3 fwd = flat(car_->forward()).normalized();
  Vec3 right = flat(car_->right()).normalized();
  float lx = dot(d, right), lz = dot(d, fwd);
  float dist2 = std::max(lx * lx + lz * lz, 0.01f);
  float curvature = 2 * lx / dist2;
  float steer = std::atan(wheelbase * curvature) * kRad2Deg / 30.0f;
  // Aim behind the car in forward gear (or ahead in reverse): full lock.
  if ((forwardGear && lz < 0) || (!forwardGear && lz > 0)) steer = lx >= 0 ? 1.0f : -1.0f;
  steerTowards(std::clamp(steer, -1.0f, 1.0f));

  // Speed: the step's cap; ease into a point where the car must stop.
  float cap = (s.speed > 0 ? s.speed : topSpeed) * perturbation.speedScale;
  const bool last = step + 1 >= static_cast<int32_t>(steps_.size());
  if (!last) {
    const RouteStep& n = steps_[static_cast<size_t>(step + 1)];
    bool stopsThere = n.kind != RouteStep::Drive || n.reverse != s.reverse;
    if (stopsThere)
      cap = std::min(cap, 0.4f + 0.9f * remaining);
    else {
      Vec3 nd = (world(n.x, n.z) - b).normalized();
      if (dot(nd, dir) < 0.5f) cap = std::min(cap, 1.4f + 0.6f * remaining);
    }
  }
  float speed = forwardGear ? v : -v;
  if (speed < -0.2f)
    setPedals(false, true);  // rolling the wrong way
  else if (speed < cap - 0.1f)
    setPedals(true, false);
  else if (speed > cap + 0.35f)
    setPedals(false, true);
  else
    setPedals(false, false);
}

// ---- headless runs ----

std::string AutopilotResult::json() const {
  char buf[256];
  std::snprintf(buf, sizeof buf,
                "{\"mode\": %d, \"level\": %d, \"completed\": %s, \"failed\": %s, \"seconds\": %.2f, "
                "\"chances_used\": %d, \"coins\": %d}",
                mode, level, completed ? "true" : "false", failed ? "true" : "false", seconds, chancesUsed,
                coins);
  return buf;
}

AutopilotResult runAutopilot(Runtime& rt, int mode, int level, const AutopilotRunOptions& options) {
  AutopilotResult r;
  r.mode = mode;
  r.level = level;
  r.car = options.car;
  PlaySelection::_current_mode = mode;
  PlaySelection::_current_level = level;
  PlaySelection::_current_vehicle = options.car;
  GameManager::control_type = Control::IsButtons;
  rt.services.input->editorControls = false;
  // Nobody looks at a headless run: its visible wheels need no posing, and
  // unless somebody listens its cameras and sounds rest.
  rt.posesOnDemand = true;
  struct PresentingAgain {
    Runtime& rt;
    bool was;
    ~PresentingAgain() { rt.setPresenting(was); }
  } presentingAgain{rt, rt.presenting()};
  rt.setPresenting(options.presented);
  const int coinsBefore = SaveData::Coins();
  int scene = rt.sceneIndex("GamePlay");
  if (scene < 0) return r;
  rt.loadSceneNow(scene);
  rt.runPendingStarts();
  Ref<GameManager> gm(GameManager::_instance);
  if (!gm) return r;
  AutopilotRoute* route = findRoute(rt);
  const float limit = route ? route->timeLimit : 60.0f;
  Ref<Autopilot> pilot(rt.createObject("Autopilot")->addComponent<Autopilot>());
  pilot->perturbation = options.perturbation;
  rt.runPendingStarts();

  const float dt = 1.0f / 60.0f;
  int maxFrames = static_cast<int>((limit + 5) / dt);
  if (options.stopAfter_s > 0)
    maxFrames = std::min(maxFrames, static_cast<int>(options.stopAfter_s / dt + 0.5f));
  for (int i = 0; i < maxFrames && gm && !gm->isCompleted && !gm->isFailed && gm->secs <= limit; ++i) {
    rt.frame(dt);
    r.simulated += dt;
  }
  if (!gm) return r;
  r.completed = gm->isCompleted;
  r.failed = gm->isFailed;
  r.seconds = gm->secs;
  r.chancesUsed = pilot ? pilot->hits : 0;
  r.coins = SaveData::Coins() - coinsBefore;
  if (gm->_vehicles) {
    r.carPosition = gm->_vehicles->position();
    r.carRotation = gm->_vehicles->rotation();
  }
  return r;
}

// ---- the window's demo ----

QV_DEFINE_COMPONENT(AutopilotDemo, Component)
void AutopilotDemo::reflect(ClassBuilder<AutopilotDemo>& r) {
  r.field("pauseAfter", &AutopilotDemo::pauseAfter);
}

void AutopilotDemo::update() {
  Runtime& rt = runtime();
  GameManager* gm = GameManager::_instance;
  if (!gm || rt.activeSceneName() != "GamePlay" || rt.hasPendingSceneLoad()) return;
  if (driven_.get() != gm) {
    driven_ = Ref<GameManager>(gm);
    ended_ = 0;
    GameManager::control_type = Control::IsButtons;
    rt.services.input->editorControls = false;
    rt.createObject("Autopilot")->addComponent<Autopilot>();
    return;
  }
  AutopilotRoute* route = findRoute(rt);
  bool over = gm->isCompleted || gm->isFailed || (route && gm->secs > route->timeLimit);
  if (!over) return;
  ended_ += rt.time.unscaledDeltaTime;
  if (ended_ < pauseAfter) return;
  // On to the next level; after the last of a mode, the other mode.
  int count = static_cast<int>(PlaySelection::_current_mode == 1 ? gm->Levels.size() : gm->Levels2.size());
  if (++PlaySelection::_current_level > count) {
    PlaySelection::_current_mode = PlaySelection::_current_mode == 1 ? 2 : 1;
    PlaySelection::_current_level = 1;
  }
  rt.time.timeScale = 1;
  rt.loadScene(rt.sceneIndex("GamePlay"));
}

}  // namespace qv
