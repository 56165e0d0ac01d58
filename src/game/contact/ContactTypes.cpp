/*
 * Calls staticType() on six component classes: the car's body, four level hazards and markers, and
 * the play controller.
 */
#include "game/contact/ContactTypes.h"

#include "game/contact/Hazards.h"
#include "game/contact/PlayController.h"
#include "game/contact/VehicleBody.h"

namespace qv::contact {

void registerTypes() {
  VehicleBody::staticType();
  mine::staticType();
  warningSign::staticType();
  deepbar::staticType();
  OnBlink::staticType();
  PlayController::staticType();
}

}  // namespace qv::contact
