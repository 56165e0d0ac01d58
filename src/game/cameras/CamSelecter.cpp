/*
 * Switches between the cameras of a list and remembers the choice in the preferences. awake()
 * loads the index and brings it into range, which start() relies on when it indexes the list;
 * NextCam() then steps it. Both publish the chosen camera as the game manager's _camera, where the
 * camera rig looks for it.
 */
#include "game/cameras/CamSelecter.h"

#include "game/levelrun/GameManager.h"
#include "platform/core/Runtime.h"
#include "platform/prefs/PreferenceStore.h"
#include "platform/services/Log.h"

namespace qv {

QV_DEFINE_COMPONENT(CamSelecter, Component)
void CamSelecter::reflect(ClassBuilder<CamSelecter>& r) {
  r.field("camList", &CamSelecter::camList)
      .field("camIndex", &CamSelecter::camIndex)
      .method("NextCam", &CamSelecter::NextCam)
      .method("CamSelectButton__ChangeCam", &CamSelecter::CamSelectButton__ChangeCam);
}

void CamSelecter::awake() {
  camIndex = runtime().services.prefs->getInt("CAM", 0);
  // A later version of the scene may offer fewer cameras than the stored choice.
  if (camIndex < 0 || camIndex >= static_cast<int32_t>(camList.size())) {
    if (!camList.empty())
      logInfo("CamSelecter: stored camera " + std::to_string(camIndex) + " is not among " +
              std::to_string(camList.size()) + ", using 0");
    // Only the field is corrected; the stored value stays until NextCam() writes a new one.
    camIndex = 0;
  }
}

// Switches all cameras off before one goes on, so the old and the new are not active together. An
// index outside the list leaves all off.
void CamSelecter::activateOnly(int32_t index) {
  for (const Ref<GameObject>& cam : camList)
    if (cam) cam->setActive(false);
  if (index >= 0 && index < static_cast<int32_t>(camList.size()) && camList[index])
    camList[index]->setActive(true);
}

void CamSelecter::start() {
  if (camList.empty()) return;
  for (const Ref<GameObject>& cam : camList)
    if (cam) cam->setActive(false);
  if (GameManager::_instance) GameManager::_instance->_camera = camList[camIndex];
  if (camList[camIndex]) camList[camIndex]->setActive(true);
}

void CamSelecter::NextCam() {
  if (camList.empty()) return;
  // With three cameras the index runs 0, 1, 2, 0.
  if (camIndex >= static_cast<int32_t>(camList.size()) - 1)
    camIndex = 0;
  else
    camIndex = camIndex + 1;
  activateOnly(camIndex);
  if (GameManager::_instance) GameManager::_instance->_camera = camList[camIndex];
  runtime().services.prefs->setInt("CAM", camIndex);
}

}  // namespace qv
