#include "game/DesktopControls.h"

#include "game/levelrun/GameManager.h"
#include "platform/audio/Audio.h"
#include "platform/core/Runtime.h"
#include "platform/services/Input.h"
#include "platform/ui/UI.h"

namespace qv {

namespace {

/// Clicks an on-screen button by object name, as a tap would, if it is shown and usable.
void pressButton(Runtime& rt, const char* name) {
  GameObject* o = rt.find(name);
  if (!o || !o->activeInHierarchy()) return;
  if (auto* b = o->getComponent<Button>(); b && b->enabled() && b->interactable) b->click();
}

bool pausePanelOpen() {
  GameManager* gm = GameManager::_instance;
  GameObject* panel = gm ? gm->_level_pause_panel.get() : nullptr;
  return panel && panel->activeInHierarchy();
}

}  // namespace

std::map<std::string, std::function<void()>> desktopShortcuts(Runtime& rt) {
  std::map<std::string, std::function<void()>> keys;
  keys["C"] = [&rt] { pressButton(rt, "CameraButton"); };
  keys["V"] = [&rt] { pressButton(rt, "ViewButton"); };
  keys["G"] = [&rt] { pressButton(rt, "GearButton"); };
  // The pause button stays on screen under the pause panel: pressed again it
  // would only pause once more, so the key takes the panel's own resume button.
  keys["P"] = keys["Escape"] = [&rt] { pressButton(rt, pausePanelOpen() ? "ResumeButton" : "PauseButton"); };
  keys["M"] = [&rt] { rt.services.audio->muted = !rt.services.audio->muted; };
  return keys;
}

QV_DEFINE_COMPONENT(DesktopDriving, Component)
void DesktopDriving::reflect(ClassBuilder<DesktopDriving>&) {}

DesktopDriving* DesktopDriving::install(Runtime& rt) {
  GameObject* o = rt.createObject("DesktopDriving");
  rt.markDontDestroyOnLoad(o);
  return o->addComponent<DesktopDriving>();
}

void DesktopDriving::fixedUpdate() {
  Input& in = *runtime().services.input;
  // Last step's controls go first: what the keys do alone is read below.
  in.clearScreenControls();
  GameManager* gm = GameManager::_instance;
  if (!in.editorControls || !gm) return;

  float keys = in.axis("Vertical");
  if ((keys < 0 && GameManager::gear) || (keys > 0 && !GameManager::gear)) gm->_gear();

  if (GameManager::accelerate) in.setScreenAxis("Vertical", GameManager::gear ? 1.0f : -1.0f);
  if (GameManager::brake) in.setScreenKey("Space", true);
  switch (GameManager::control_type) {
    case Control::IsSteering:
      if (SteeringWheel* w = gm->steering_wheel.get()) in.setScreenAxis("Horizontal", w->GetClampedValue());
      break;
    case Control::IsButtons:
      in.setScreenAxis("Horizontal", gm->_current_axis_value);
      break;
    case Control::IsTilt:
      break;  // no tilt sensor on a desktop: the keys steer
  }
}

void DesktopDriving::onDestroy() {
  runtime().services.input->clearScreenControls();
}

}  // namespace qv
