#include "game/cameras/CameraTypes.h"

#include "game/cameras/BonnetCam.h"
#include "game/cameras/CamSelecter.h"
#include "game/cameras/CamSystem.h"
#include "game/cameras/CameraFollow.h"
#include "game/cameras/SmoothCamFollow.h"

namespace qv {

void registerCameraTypes() {
  CameraFollow::staticType();
  _smooth_cam_follow::staticType();
  CamSystem::staticType();
  CamSelecter::staticType();
  BonnetCam::staticType();
}

}  // namespace qv
