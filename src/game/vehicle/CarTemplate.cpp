/*
 * Walks a car template from its root down and returns a sentence naming the first thing missing,
 * or an empty string when every check passes. The order carries weight: the body and CarBase come
 * first, then the wheel group, then each wheel, and later checks dereference pointers that earlier
 * ones found non-null. It only reads the template, so it can run on one that was never started.
 */
#include "game/vehicle/CarTemplate.h"

#include "game/vehicle/CarBase.h"
#include "game/vehicle/WHeelGroup.h"
#include "platform/physics/Physics.h"

namespace qv {

namespace {

// Climbs from `o` through its parents, so the root counts as part of its own tree and a null `o`
// gives false.
bool inTree(const GameObject& root, const GameObject* o) {
  for (; o; o = o->parent())
    if (o == &root) return true;
  return false;
}

}  // namespace

std::string validateCarTemplate(const GameObject& root) {
  const std::string name = "car template '" + root.name + "'";
  if (!root.getComponent<Rigidbody>()) return name + " has no Rigidbody on its root object";
  const CarBase* car = root.getComponent<CarBase>();
  if (!car) return name + " has no CarBase on its root object";
  const WHeelGroup* group = car->WG.get();
  // An unset WG is accepted as long as a group sits somewhere below the root.
  if (!group) group = root.getComponentInChildren<WHeelGroup>(true);
  if (!group) return name + " has no WHeelGroup with four wheels";
  const char* slots[] = {"FL", "FR", "RL", "RR"};
  const WHeel* wheels[] = {group->FL.get(), group->FR.get(), group->RL.get(), group->RR.get()};
  for (int i = 0; i < 4; ++i) {
    if (!wheels[i]) return name + " has no WHeelGroup with four wheels (" + slots[i] + " is not set)";
    const WheelCollider* wc = wheels[i]->wC.get();
    if (!wc) return name + ": wheel " + slots[i] + " has no wheel collider (wC)";
    if (!inTree(root, wc->gameObject()) || !wc->gameObject()->getComponentInParent<Rigidbody>())
      return name + ": wheel " + slots[i] + " is not below the car's Rigidbody";
    if (wc->gameObject()->tag != "Wheels") return name + ": wheel " + slots[i] + " is not tagged \"Wheels\"";
    // With a radius of 0, WHeelGroup::_GetRWheelSpeed would read 0 at any wheel speed.
    if (wc->radius <= 0) return name + ": wheel " + slots[i] + " has no radius";
  }
  if (!car->COM || !inTree(root, car->COM.get())) return name + " has no COM marker";
  // The garage shows it over the car: a nameless car would leave a blank there.
  if (car->carName.empty()) return name + " has no carName on its CarBase";
  return "";
}

}  // namespace qv
