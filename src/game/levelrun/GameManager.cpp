#include "game/levelrun/GameManager.h"

#include <algorithm>

#include "game/vehicle/CarBase.h"
#include "menu/ClockText.h"
#include "menu/PlaySelection.h"
#include "platform/core/Runtime.h"
#include "platform/physics/Physics.h"
#include "platform/prefs/PreferenceStore.h"
#include "platform/services/Analytics.h"
#include "platform/services/Log.h"

namespace qv {

GameManager* GameManager::_instance = nullptr;
Control GameManager::control_type = Control::IsSteering;
bool GameManager::accelerate = false;
bool GameManager::brake = false;
bool GameManager::gear = true;

QV_DEFINE_COMPONENT(GameManager, Component)
void GameManager::reflect(ClassBuilder<GameManager>& r) {
  r.classValue("control_type", &GameManager::control_type)
      .classValue("accelerate", &GameManager::accelerate)
      .classValue("brake", &GameManager::brake)
      .classValue("gear", &GameManager::gear)
      .field("_vehicles", &GameManager::_vehicles)
      .field("chances_left", &GameManager::chances_left)
      .field("_HUD", &GameManager::_HUD)
      .field("_loading_panel", &GameManager::_loading_panel)
      .field("_level_pause_panel", &GameManager::_level_pause_panel)
      .field("_level_complete_panel", &GameManager::_level_complete_panel)
      .field("_level_fail_panel", &GameManager::_level_fail_panel)
      .field("rateUsPanel", &GameManager::rateUsPanel)
      .field("totaledCar", &GameManager::totaledCar)
      .field("warningSign", &GameManager::warningSign)
      .field("isCompleted", &GameManager::isCompleted)
      .field("isFailed", &GameManager::isFailed)
      .field("_camera", &GameManager::_camera)
      .field("alert_material", &GameManager::alert_material)
      .field("gearImage", &GameManager::gearImage)
      .field("Levels", &GameManager::Levels)
      .field("Levels2", &GameManager::Levels2)
      .field("Cars", &GameManager::Cars)
      .field("steering_wheel", &GameManager::steering_wheel)
      .field("coinText", &GameManager::coinText)
      .field("TotalCointText", &GameManager::TotalCointText)
      .field("ControlsUI", &GameManager::ControlsUI)
      .field("game_over_clip", &GameManager::game_over_clip)
      .field("complete_clip", &GameManager::complete_clip)
      .field("finish_clip", &GameManager::finish_clip)
      .field("hit_clip", &GameManager::hit_clip)
      .field("crash_clip", &GameManager::crash_clip)
      .field("adButton", &GameManager::adButton)
      .field("_level_number_canvas", &GameManager::_level_number_canvas)
      .field("secs", &GameManager::secs)
      .field("secsText", &GameManager::secsText)
      .field("CompleteSecsText", &GameManager::CompleteSecsText)
      .field("CompleteSecsRewardText", &GameManager::CompleteSecsRewardText)
      .field("TotalRewardText", &GameManager::TotalRewardText)
      .field("ChancesText", &GameManager::ChancesText)
      .field("_audio_mixer", &GameManager::_audio_mixer)
      .field("SpeedInfoBar", &GameManager::SpeedInfoBar)
      .field("SpeedInfo2", &GameManager::SpeedInfo2)
      .field("HelpingHand", &GameManager::HelpingHand)
      .field("CoinSound", &GameManager::CoinSound)
      .field("SpeedImage", &GameManager::SpeedImage)
      .field("Setspeed", &GameManager::Setspeed)
      .field("isdeduct", &GameManager::isdeduct)
      .field("tempo", &GameManager::tempo)
      .field("_current_axis_value", &GameManager::_current_axis_value)
      .field("axisValue", &GameManager::axisValue)
      .method("_accelerate", &GameManager::_accelerate)
      .method("_brake", &GameManager::_brake)
      .method("_gear", &GameManager::_gear)
      .method("GetLR", &GameManager::GetLR)
      .method("ChangeControl", &GameManager::ChangeControl)
      .method("AdjustSpeed", &GameManager::AdjustSpeed)
      .method("closeHelp", &GameManager::closeHelp)
      .classProperty<Ref<GameManager>>(
          "_instance", [] { return Ref<GameManager>(_instance); }, nullptr);
}

namespace {

void setActive(const Ref<GameObject>& o, bool on) {
  if (o) o->setActive(on);
}

void setChildActive(const Ref<GameObject>& o, int index, bool on) {
  if (!o) return;
  if (GameObject* c = o->child(index)) c->setActive(on);
}

void fireTrigger(const Ref<GameObject>& o, const std::string& trigger) {
  if (!o) return;
  if (auto* a = o->getComponent<Animator>()) a->SetTrigger(trigger);
}

void setChildText(const Ref<GameObject>& o, int index, const std::string& text) {
  if (!o) return;
  GameObject* c = o->child(index);
  if (!c) return;
  if (auto* t = c->getComponent<Text>()) t->text = text;
}

/// Where a stored or chosen index lies outside its range, play the nearest
/// valid one rather than fail; say so once on the log.
int32_t clampLogged(int32_t value, int32_t lo, int32_t hi, const char* what) {
  if (value >= lo && value <= hi) return value;
  int32_t fixed = std::clamp(value, lo, hi);
  logInfo(std::string("Level run: ") + what + " " + std::to_string(value) + " is outside " +
          std::to_string(lo) + ".." + std::to_string(hi) + ", using " + std::to_string(fixed));
  return fixed;
}

const char* speedModeText(int32_t mode) {
  switch (mode) {
    case 1:
      return "FAST MODE";
    case 2:
      return "TURBO MODE";
    default:
      return "NORMAL MODE";
  }
}

float speedModeDrag(int32_t mode) {
  switch (mode) {
    case 1:
      return 1.5f;
    case 2:
      return 0.75f;
    default:
      return 2.5f;
  }
}

}  // namespace

const std::vector<TemplateRef>& GameManager::levelsOfCurrentMode() const {
  return PlaySelection::_current_mode == 1 ? Levels : Levels2;
}

void GameManager::awake() {
  startLevelRun();
}

void GameManager::onDestroy() {
  if (_instance == this) _instance = nullptr;
}

void GameManager::startLevelRun() {
  Runtime& rt = runtime();
  PreferenceStore& prefs = *rt.services.prefs;

  // 1. Fresh controls for every run; the scheme itself carries over.
  accelerate = false;
  brake = false;
  gear = true;
  isdeduct = true;
  Setspeed = 0;
  _instance = this;

  // 2. The level of the play selection; child 0 of its template is the start point.
  const std::vector<TemplateRef>& levels = levelsOfCurrentMode();
  GameObject* startPoint = nullptr;
  if (levels.empty()) {
    logInfo("Level run: no level templates for mode " + std::to_string(PlaySelection::_current_mode));
  } else {
    int32_t level =
        clampLogged(PlaySelection::_current_level, 1, static_cast<int32_t>(levels.size()), "level number");
    // The whole run (sign, progress, rewards) then agrees on the level played.
    PlaySelection::_current_level = level;
    GameObject* spawned = rt.instantiate(levels[level - 1]);
    startPoint = spawned->child(0);
  }
  Vec3 startPos = startPoint ? startPoint->position() : Vec3{};
  Quat startRot = startPoint ? startPoint->rotation() : Quat{};

  // 3. The level-number sign lies flat on the start point, turned with its heading.
  if (_level_number_canvas) {
    Vec3 e = startRot.eulerAngles();
    Quat flat = Quat::euler(90.0f, e.y, e.z);
    GameObject* sign = rt.instantiate(_level_number_canvas, startPos + Vec3{0, 0.025f, 0}, flat);
    if (GameObject* label = sign->child(0)) {
      if (auto* t = label->getComponent<Text>())
        t->text =
            "Level <size=125><color=red>" + std::to_string(PlaySelection::_current_level) + "</color></size>";
    }
  }

  // 4. The selected car on the start point.
  if (Cars.empty()) {
    logInfo("Level run: no car templates");
  } else {
    int32_t car =
        clampLogged(PlaySelection::_current_vehicle, 0, static_cast<int32_t>(Cars.size()) - 1, "car index");
    PlaySelection::_current_vehicle = car;
    _vehicles = rt.instantiate(Cars[car], startPos, startRot);
  }

  // 5. The menu's audio switch.
  rt.services.audio->setGlobalPause(!PlaySelection::isMusic);

  // 6. The controls of the current scheme.
  switch (control_type) {
    case Control::IsButtons:
      setChildActive(ControlsUI, 0, false);
      setChildActive(ControlsUI, 1, true);
      break;
    case Control::IsTilt:
      setChildActive(ControlsUI, 1, false);
      setChildActive(ControlsUI, 2, true);
      setChildActive(_HUD, 1, false);
      break;
    default:
      setChildActive(ControlsUI, 2, false);
      setChildActive(ControlsUI, 0, true);
      break;
  }

  // 7. First-run help, once per installation.
  if (prefs.getInt("FirstTime", 0) == 0) {
    setActive(SpeedInfo2, true);
    setActive(HelpingHand, true);
    invoke("closeHelp", 3.0f);
    prefs.setInt("FirstTime", 1);
  }

  // 8. The stored speed mode.
  Setspeed = clampLogged(prefs.getInt("speedSet", 0), 0, 2, "stored speed mode");
  applySpeedMode();

  // 9. The banner animation restarts.
  fireTrigger(SpeedInfoBar, "stop");
  fireTrigger(SpeedInfoBar, "play");

  // 10. The start event.
  rt.services.analytics->customEvent("level_start" + std::to_string(PlaySelection::_current_mode),
                                     {{"level_index", Value(PlaySelection::_current_level)}});
}

void GameManager::showSpeedImage() {
  for (auto& img : SpeedImage) setActive(img, false);
  if (Setspeed >= 0 && Setspeed < static_cast<int32_t>(SpeedImage.size()))
    setActive(SpeedImage[Setspeed], true);
}

void GameManager::setCarDrag(float drag) {
  if (!_vehicles) return;
  if (auto* rb = _vehicles->getComponent<Rigidbody>()) rb->setDrag(drag);
}

void GameManager::applySpeedMode() {
  showSpeedImage();
  setChildText(SpeedInfoBar, 0, speedModeText(Setspeed));
  setCarDrag(speedModeDrag(Setspeed));
}

void GameManager::update() {
  float dt = runtime().time.deltaTime;
  // 1. The clock stops at the end of the level and behind the pause panel.
  bool paused = _level_pause_panel && _level_pause_panel->activeSelf();
  if (!isCompleted && !isFailed && !paused) {
    secs += dt;
    if (secsText) secsText->text = clockText(secs);
  }
  // 2. Button steering eases toward the held direction.
  if (control_type == Control::IsButtons) {
    float t = std::min(1.0f, 4.0f * dt);
    _current_axis_value = _current_axis_value + (axisValue - _current_axis_value) * t;
  }
}

// ---- driving controls ----

static CarBase* carOf(const Ref<GameObject>& car) {
  return car ? car->getComponent<CarBase>() : nullptr;
}

void GameManager::_accelerate(bool pressed) {
  accelerate = pressed;
}

void GameManager::_brake(bool pressed) {
  brake = pressed;
  if (CarBase* c = carOf(_vehicles)) setActive(c->stopLights, pressed);
}

void GameManager::_gear() {
  gear = !gear;
  if (gearImage.size() > 0) setActive(gearImage[0], gear);
  if (gearImage.size() > 1) setActive(gearImage[1], !gear);
  if (CarBase* c = carOf(_vehicles)) setActive(c->backLights, !gear);
}

void GameManager::GetLR(int32_t direction) {
  axisValue = static_cast<float>(direction);
}

void GameManager::ChangeControl() {
  setChildActive(_HUD, 1, true);
  switch (control_type) {
    case Control::IsSteering:
      control_type = Control::IsButtons;
      setChildActive(ControlsUI, 0, false);
      setChildActive(ControlsUI, 1, true);
      break;
    case Control::IsButtons:
      setChildActive(ControlsUI, 1, false);
      setChildActive(ControlsUI, 2, true);
      control_type = Control::IsTilt;
      setChildActive(_HUD, 1, false);
      break;
    default:
      setChildActive(ControlsUI, 2, false);
      setChildActive(ControlsUI, 0, true);
      control_type = Control::IsSteering;
      break;
  }
}

void GameManager::AdjustSpeed() {
  setActive(SpeedInfo2, false);
  setActive(HelpingHand, false);
  for (auto& img : SpeedImage) setActive(img, false);
  Setspeed = (Setspeed + 1) % 3;
  setChildText(SpeedInfoBar, 0, speedModeText(Setspeed));
  setCarDrag(speedModeDrag(Setspeed));
  fireTrigger(SpeedInfoBar, "stop");
  fireTrigger(SpeedInfoBar, "play");
  showSpeedImage();
  runtime().services.prefs->setInt("speedSet", Setspeed);
}

void GameManager::closeHelp() {
  setActive(SpeedInfo2, false);
  setActive(HelpingHand, false);
}

}  // namespace qv
