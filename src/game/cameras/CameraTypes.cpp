/*
 * Calls staticType() on nine component classes, from the chase cameras to the garage's orbit and
 * button controls. A new component class in this folder needs its own line here to be registered
 * with them.
 */
#include "game/cameras/CameraTypes.h"

#include "game/cameras/BonnetCam.h"
#include "game/cameras/ButtonEdgeDetection.h"
#include "game/cameras/CamSelecter.h"
#include "game/cameras/CamSystem.h"
#include "game/cameras/CameraFollow.h"
#include "game/cameras/Controller.h"
#include "game/cameras/GarageOrbit.h"
#include "game/cameras/PanZoom.h"
#include "game/cameras/SmoothCamFollow.h"

namespace qv::cameras {

void registerTypes() {
  CameraFollow::staticType();
  _smooth_cam_follow::staticType();
  CamSystem::staticType();
  CamSelecter::staticType();
  BonnetCam::staticType();
  garageOrbit::staticType();
  PanZoom::staticType();
  Controller::staticType();
  _button_edge_detection::staticType();
}

}  // namespace qv::cameras
