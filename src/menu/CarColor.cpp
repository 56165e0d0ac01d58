/*
 * Paints the garage's current car and turns a car template into a still display model. SetColor
 * finds the car through the menu's current vehicle object but builds the storage key from
 * PlaySelection's current vehicle, so both must refer to the same car for the stored paint to
 * match the one shown. ShowroomCar does its work once, in awake, on its own object and the tree
 * below it.
 */
#include "menu/CarColor.h"

#include <string>

#include "game/vehicle/CarBase.h"
#include "game/vehicle/EngineSound.h"
#include "menu/MainMenu.h"
#include "platform/audio/Audio.h"
#include "platform/core/Runtime.h"
#include "platform/physics/Physics.h"
#include "platform/prefs/PreferenceStore.h"

namespace qv {

CarColor* CarColor::Instance = nullptr;

QV_DEFINE_COMPONENT(CarColor, Component)
void CarColor::reflect(ClassBuilder<CarColor>& r) {
  r.classProperty<Ref<CarColor>>(
       "Instance", [] { return Ref<CarColor>(Instance); }, nullptr)
      .field("colors", &CarColor::colors)
      .method("SetColor", &CarColor::SetColor);
}

void CarColor::awake() {
  Instance = this;
}

void CarColor::onDestroy() {
  if (Instance == this) Instance = nullptr;
}

void CarColor::SetColor(int32_t colorIndex) {
  // An index outside the palette neither paints nor overwrites the stored choice; with five
  // colours, 0 to 4 pass.
  if (colorIndex < 0 || colorIndex >= static_cast<int32_t>(colors.size())) return;
  MainMenu* menu = MainMenu::instance;
  GameObject* model = menu ? menu->_current_vehicle_object.get() : nullptr;
  CarBase* car = model ? model->getComponent<CarBase>() : nullptr;
  // The material is the shared asset: every object using it takes the colour.
  if (car && car->_body_material) car->_body_material->color = colors[static_cast<size_t>(colorIndex)];
  // Stored even when no car or material was found to paint.
  runtime().services.prefs->setInt("CarColor" + std::to_string(PlaySelection::_current_vehicle), colorIndex);
}

QV_DEFINE_COMPONENT(ShowroomCar, Component)
void ShowroomCar::reflect(ClassBuilder<ShowroomCar>&) {}

void ShowroomCar::awake() {
  GameObject* root = gameObject();
  if (auto* car = root->getComponent<CarBase>()) car->ActiveCar = false;
  for (auto* body : root->getComponentsInChildren<Rigidbody>(true)) {
    body->useGravity = false;
    body->setKinematic(true);
  }
  for (auto* engine : root->getComponentsInChildren<EngineSound>(true)) {
    engine->cancelInvoke();  // its delayed switch to the engine loop would start the sound
    engine->setEnabled(false);
  }
  // Disabling EngineSound does not touch the AudioSource it drives, so the sources are switched
  // off separately.
  for (auto* source : root->getComponentsInChildren<AudioSource>(true)) source->setEnabled(false);
}

}  // namespace qv
