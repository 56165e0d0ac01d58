#include "game/levelrun/GameManager.h"

#include <algorithm>

#include "ads/AdsManager.h"
#include "game/cameras/CamSystem.h"
#include "game/contact/VehicleBody.h"
#include "game/replay/ReplaySession.h"
#include "game/stars/StarRow.h"
#include "game/vehicle/CarBase.h"
#include "game/vehicle/EngineSound.h"
#include "platform/ads/HouseAds.h"
#include "platform/content/ContentLibrary.h"
#include "platform/core/Runtime.h"
#include "platform/math/Saturating.h"
#include "platform/physics/Physics.h"
#include "platform/prefs/PreferenceStore.h"
#include "platform/services/Analytics.h"
#include "platform/services/Device.h"
#include "platform/services/Log.h"
#include "session/ClockText.h"
#include "session/PlaySelection.h"
#include "session/SaveData.h"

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
      .method("camSystem", &GameManager::camSystem)
      .method("ChanceDeducted", &GameManager::ChanceDeducted)
      .method("collideAgain", &GameManager::collideAgain)
      .method("InstantiateWarningSign", &GameManager::InstantiateWarningSign)
      .method("Complete", &GameManager::Complete)
      .method("CompleteDelay", &GameManager::CompleteDelay)
      .method("CompleteAd", &GameManager::CompleteAd)
      .method("rateUs", &GameManager::rateUs)
      .method("Fail", &GameManager::Fail)
      .method("FailDelay", &GameManager::FailDelay)
      .method("_buttons", &GameManager::_buttons)
      .method("pause_ad", &GameManager::pause_ad)
      .method("LoadingAD", &GameManager::LoadingAD)
      .method("Next", &GameManager::Next)
      .method("Reward1", &GameManager::Reward1)
      .method("Reward2", &GameManager::Reward2)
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

/// The lowest point of a collider's shape, in world units: the lowest corner
/// of the box around the shape, in the collider's own frame.
float lowestPointOf(const Collider& c) {
  Vec3 half = Vec3::one() * 0.5f;
  if (auto* b = dynamic_cast<const BoxCollider*>(&c)) {
    half = b->size * 0.5f;
  } else if (auto* m = dynamic_cast<const MeshCollider*>(&c)) {
    half = m->size * 0.5f;
  } else if (auto* s = dynamic_cast<const SphereCollider*>(&c)) {
    half = Vec3::one() * s->radius;
  } else if (auto* y = dynamic_cast<const CylinderCollider*>(&c)) {
    half = {y->radius, y->height * 0.5f, y->radius};
  } else if (auto* k = dynamic_cast<const CapsuleCollider*>(&c)) {
    half = Vec3::one() * k->radius;
    const float along = std::max(k->radius, k->height * 0.5f);
    (k->direction == 0 ? half.x : k->direction == 2 ? half.z : half.y) = along;
  }
  const GameObject* o = c.gameObject();
  float lowest = o->transformPoint(c.center).y;
  for (int i = 0; i < 8; ++i) {
    Vec3 corner =
        c.center + Vec3{i & 1 ? half.x : -half.x, i & 2 ? half.y : -half.y, i & 4 ? half.z : -half.z};
    lowest = std::min(lowest, o->transformPoint(corner).y);
  }
  return lowest;
}

/// The lowest point a car can stand on in a level: its lowest solid
/// collider, or its start point where that lies lower.
float lowestPointOf(GameObject& level) {
  float lowest = level.childCount() > 0 ? level.child(0)->position().y : level.position().y;
  level.forEachDescendant([&](GameObject* o) {
    for (auto& comp : o->components())
      if (auto* c = dynamic_cast<Collider*>(comp.get()); c && !c->isTrigger)
        lowest = std::min(lowest, lowestPointOf(*c));
  });
  return lowest;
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
  if (AdRewardTarget::live == this) AdRewardTarget::live = nullptr;
  if (_instance != this) return;
  replay::runEnded(*this);
  _instance = nullptr;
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
  AdRewardTarget::live = this;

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
    hasFallLimit_ = true;
    fallLimitY_ = lowestPointOf(*spawned) - kFallDepth;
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

  // 6. The controls of the current scheme, and only those: the scene is
  // authored with the steering wheel showing, whatever scheme carried over.
  switch (control_type) {
    case Control::IsButtons:
      setChildActive(ControlsUI, 0, false);
      setChildActive(ControlsUI, 2, false);
      setChildActive(ControlsUI, 1, true);
      break;
    case Control::IsTilt:
      setChildActive(ControlsUI, 0, false);
      setChildActive(ControlsUI, 1, false);
      setChildActive(ControlsUI, 2, true);
      setChildActive(_HUD, 1, false);
      break;
    default:
      setChildActive(ControlsUI, 1, false);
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
  // The large banner loads now and stays hidden until an end panel asks for it.
  if (_ads_manager* ads = _ads_manager::Instance()) {
    ads->LargeBannerShow();
    ads->HideLargeBanner();
    ads->HideSmallBanner();
  }

  // 10. The start event.
  rt.services.analytics->customEvent("level_start" + std::to_string(PlaySelection::_current_mode),
                                     {{"level_index", Value(PlaySelection::_current_level)}});

  // 11. The run records itself (or a recording replays it); the best run rides along as a ghost.
  replay::runStarted(*this);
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

bool GameManager::pausePanelOpen() const {
  return _level_pause_panel && _level_pause_panel->activeSelf();
}

bool GameManager::playerAway() const {
  Runtime& rt = runtime();
  if (!rt.hasFocus()) return true;
  // The overlay comes and goes with the ads: looked for again only when some
  // component did.
  FoundOverlay& found = videoOverlay_;
  if (!found.sought || found.at != rt.structureVersion()) {
    found.overlay = rt.findObjectOfType<HouseVideoOverlay>();
    found.at = rt.structureVersion();
    found.sought = true;
  }
  return found.overlay && found.overlay->gameObject()->activeInHierarchy();
}

void GameManager::showClock() {
  if (!secsText) return;
  // The text changes once a second: formatted only then, and written again
  // only if something else wrote over it meanwhile.
  const ClockReading now = clockReading(secs);
  if (now != shownClock_ || shownClockText_.empty()) {
    shownClock_ = now;
    shownClockText_ = clockText(now);
  }
  if (secsText->text != shownClockText_) secsText->text = shownClockText_;
}

void GameManager::update() {
  float dt = runtime().time.deltaTime;
  // The frame enters the recording here; a replay restores its inputs here.
  const bool away = replay::frameStarted(*this, playerAway());
  // A car below the level has left it for good.
  if (!isCompleted && !isFailed && carFellOff()) failByFall();
  // 1. The clock stops at the end of the level and behind the pause panel. A
  // level loaded while the app is out of focus or a full-screen video covers
  // it (going on after a rewarded video) starts its clock once both are over:
  // the time reward counts driving time only.
  if (!isCompleted && !isFailed && !pausePanelOpen() && !away) {
    secs += dt;
    showClock();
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
  if (!replay::actionPressed(RunAction::ChangeControl)) return;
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
  if (!replay::actionPressed(RunAction::AdjustSpeed)) return;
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

void GameManager::camSystem() {
  if (CamSystem::Instance) CamSystem::Instance->NextCam();
}

// ---- outcome ----

AudioSource* GameManager::hudAudio() const {
  return _HUD ? _HUD->getComponentInParent<AudioSource>() : nullptr;
}

void GameManager::ChanceDeducted() {
  ++chancesUsed_;
  invoke("collideAgain", 1.5f);
  if (totaledCar)
    if (auto* a = totaledCar->getComponent<Animator>()) a->SetBool("hit", true);
  // What the player has left: the chance is lost with the hit, although it
  // is taken off the run's count only when the grace ends.
  if (ChancesText) ChancesText->text = std::to_string(std::max(0, chances_left - 1));
}

void GameManager::collideAgain() {
  if (totaledCar)
    if (auto* a = totaledCar->getComponent<Animator>()) a->SetBool("hit", false);
  isdeduct = true;
  chances_left -= 1;
}

bool GameManager::carFellOff() const {
  return hasFallLimit_ && _vehicles && _vehicles->position().y < fallLimitY_;
}

void GameManager::failByFall() {
  // As a fatal hit fails the run: flags, engine, panel and sounds; the car
  // freezes where it is, for the fail camera to find it.
  logInfo("Level run: the car fell below the level");
  isdeduct = false;
  if (EngineSound::Instance) EngineSound::Instance->SoundOff();
  isFailed = true;
  Fail();
  if (auto* rb = _vehicles->getComponent<Rigidbody>()) rb->setKinematic(true);
  if (auto* body = _vehicles->getComponentInChildren<VehicleBody>()) body->invoke("FailAd", 0.5f);
  if (AudioSource* a = hudAudio()) a->PlayOneShot(crash_clip, 0.5f);
  runtime().services.device->vibrate();
}

void GameManager::InstantiateWarningSign(Vec3 position) {
  if (warningSign) runtime().instantiate(warningSign, position, Quat::identity());
}

namespace {

int32_t levelReward(bool first, int32_t level) {
  if (first) return level < 100 ? 50 : level < 200 ? 75 : 100;
  return level < 100 ? 25 : level < 200 ? 50 : 75;
}

int32_t timeReward(bool first, float secs) {
  if (first) return secs < 30 ? 150 : secs < 60 ? 100 : 50;
  return secs < 30 ? 50 : 10;
}

}  // namespace

void GameManager::Complete() {
  Runtime& rt = runtime();
  PreferenceStore& prefs = *rt.services.prefs;
  setActive(_HUD, false);
  rt.time.timeScale = 1;

  const int32_t L = PlaySelection::_current_level;
  const int32_t M = PlaySelection::_current_mode;
  // A watched replay shows the run's rewards but was paid for when it was driven.
  const bool pays = replay::runPaysOut();
  const std::string progressKey = "levels" + std::to_string(M);
  const bool first = prefs.getInt(progressKey, 0) < L;
  const int32_t lr = levelReward(first, L);
  if (first && pays) prefs.setInt(progressKey, L);
  const int32_t tr = timeReward(first, secs);

  if (CompleteSecsRewardText) CompleteSecsRewardText->text = std::to_string(tr);
  const int32_t coins =
      pays ? addSaturating(prefs.getInt("coins", 0), int64_t{lr} + tr) : prefs.getInt("coins", 0);
  if (pays) prefs.setInt("coins", coins);
  setActive(adButton, true);
  if (coinText) coinText->text = std::to_string(lr);
  if (TotalCointText) TotalCointText->text = std::to_string(coins);
  if (CompleteSecsText) CompleteSecsText->text = clockText(secs);
  tempo = lr + tr;
  // Stars sit beside the progress: playing a level again never lowers its
  // best, and a watched replay shows them without keeping them again.
  if (_vehicles) {
    stars = awardStars(rt, *_vehicles, chancesUsed_);
    if (pays) recordStars(prefs, M, L, stars.count());
    if (_level_complete_panel)
      if (auto* row = _level_complete_panel->getComponentInChildren<StarRow>(true))
        row->earned = stars.count();
  }
  if (pays) prefs.setString("level" + std::to_string(M) + std::to_string(L - 1), clockText(secs));
  invoke("CompleteDelay", 3.0f);
  SaveData::is_game_completed = true;
  if (pays)
    rt.services.analytics->customEvent("level_complete" + std::to_string(M), {{"level_index", Value(L)}});
}

void GameManager::CompleteDelay() {
  startRoutine(AddingScoreLevel());
  setActive(_level_complete_panel, true);
  invoke("CompleteAd", 0.15f);
  if (AudioSource* a = hudAudio()) a->PlayOneShot(complete_clip);
  showEndBanners();
}

void GameManager::showEndBanners() {
  if (_ads_manager* ads = _ads_manager::Instance()) {
    ads->SmallBannerShow(AdSize::Banner(), AdPosition::TopLeft);
    ads->LargeBannerShow();
  }
}

void GameManager::hideBanners() {
  if (_ads_manager* ads = _ads_manager::Instance()) {
    ads->HideLargeBanner();
    ads->HideSmallBanner();
  }
}

Routine GameManager::AddingScoreLevel() {
  int32_t counter = 0;
  AudioSource* coin = CoinSound ? CoinSound->getComponent<AudioSource>() : nullptr;
  while (counter <= tempo) {
    counter += tempo >= 500 ? 50 : 5;
    if (coin) coin->Play();
    if (TotalRewardText) TotalRewardText->text = std::to_string(counter);
    co_await WaitSeconds{0.05f};
  }
  // The counter has passed the total by one step; it settles on it.
  if (coin) coin->Stop();
  if (TotalRewardText) TotalRewardText->text = std::to_string(tempo);
  if (_level_complete_panel)
    if (auto* a = _level_complete_panel->getComponent<Animator>()) a->SetTrigger("go");
}

void GameManager::CompleteAd() {
  if (PlaySelection::_current_level % 5 == 0 && runtime().services.prefs->getInt("rate", 0) == 0) rateUs();
}

void GameManager::rateUs() {
  setActive(rateUsPanel, true);
}

void GameManager::Fail() {
  setActive(_HUD, false);
  runtime().time.timeScale = 1;
  SaveData::is_game_completed = false;
  invoke("FailDelay", 3.0f);
}

void GameManager::FailDelay() {
  setActive(_level_fail_panel, true);
  showEndBanners();
}

// ---- pause menu and navigation ----

void GameManager::setCarAudioPaused(bool paused) {
  if (!_vehicles) return;
  for (AudioSource* a : _vehicles->getComponentsInChildren<AudioSource>(false))
    paused ? a->Pause() : a->UnPause();
}

void GameManager::loadRelativeScene(int offset) {
  Runtime& rt = runtime();
  rt.loadScene(rt.activeSceneIndex() + offset);
}

void GameManager::_buttons(std::string action) {
  Runtime& rt = runtime();
  if (action == "pause" || action == "resume") {
    if (!replay::actionPressed(action == "pause" ? RunAction::Pause : RunAction::Resume)) return;
  }
  if (action == "pause") {
    setActive(_level_pause_panel, true);
    setCarAudioPaused(true);
    invoke("pause_ad", 0.2f);
    showEndBanners();
  } else if (action == "resume") {
    // A resume, or leaving, within 0.2 s of the pause must not be frozen by
    // the pause's pending freeze (nor carry it into the next scene).
    cancelInvoke("pause_ad");
    rt.time.timeScale = 1;
    setActive(_level_pause_panel, false);
    setCarAudioPaused(false);
    hideBanners();
  } else if (action == "restart") {
    cancelInvoke("pause_ad");
    rt.time.timeScale = 1;
    setActive(_loading_panel, true);
    loadRelativeScene(0);
    hideBanners();
  } else if (action == "home") {
    cancelInvoke("pause_ad");
    rt.time.timeScale = 1;
    setActive(_loading_panel, true);
    loadRelativeScene(-1);
    if (_ads_manager* ads = _ads_manager::Instance()) {
      ads->HideLargeBanner();
      ads->SmallBannerShow(AdSize::Banner(), AdPosition::Top);
    }
  } else if (action == "next") {
    PlaySelection::_current_level += 1;
    cancelInvoke("pause_ad");
    rt.time.timeScale = 1;
    setActive(_loading_panel, true);
    invoke("LoadingAD", 0.5f);
    hideBanners();
  } else if (action == "skip") {
    // A rewarded video pays out later through Reward1 or Reward2.
    if (_ads_manager* ads = _ads_manager::Instance()) ads->WatchRewardedAd();
  } else if (action == "showme") {
    // The level's own drive as a ghost, then a fresh start; it costs nothing.
    cancelInvoke("pause_ad");
    rt.time.timeScale = 1;
    setActive(_loading_panel, true);
    hideBanners();
    replay::requestShowMe();
  } else if (action == "replay") {
    // Watch the run just driven; it pays nothing again.
    if (!replay::watchLastRun(rt)) return;
    cancelInvoke("pause_ad");
    rt.time.timeScale = 1;
    setActive(_loading_panel, true);
    hideBanners();
  } else if (action == "rate") {
    rt.services.device->openURL(ContentLibrary::settingText("/links/gamePage"));
    rt.services.prefs->setInt("rate", 1);
    setActive(rateUsPanel, false);
  }
}

void GameManager::pause_ad() {
  runtime().time.timeScale = 0;
}

void GameManager::LoadingAD() {
  Next();
}

void GameManager::Next() {
  if (static_cast<int32_t>(levelsOfCurrentMode().size()) < PlaySelection::_current_level) {
    runtime().time.timeScale = 1;
    setActive(_loading_panel, true);
    loadRelativeScene(-1);
  } else {
    loadRelativeScene(0);
  }
}

void GameManager::videoRewardEarned() {
  if (SaveData::is_game_completed)
    Reward2();
  else
    Reward1();
}

bool GameManager::pausePanelShown() const {
  return _level_pause_panel && _level_pause_panel->activeInHierarchy();
}

void GameManager::Reward1() {
  _buttons("next");
}

void GameManager::Reward2() {
  setActive(adButton, false);
  int32_t shown = 0;
  if (TotalRewardText) {
    // The counter only ever shows a decimal number; anything else doubles nothing.
    try {
      shown = std::stoi(TotalRewardText->text);
    } catch (const std::exception&) {
      shown = 0;
    }
  }
  const int32_t D = addSaturating(shown, shown);
  if (TotalRewardText) TotalRewardText->text = std::to_string(D);
  PreferenceStore& prefs = *runtime().services.prefs;
  const int32_t coins = addSaturating(prefs.getInt("coins", 0), D);
  prefs.setInt("coins", coins);
  if (TotalCointText) TotalCointText->text = std::to_string(coins);
}

}  // namespace qv
