/*
 * Chooses which anchor the active chase camera follows. A switch ends in SetCamIndex, which stores
 * the index, retargets the CameraFollow found through the game manager's _camera, zeroes its
 * smoothing and schedules smooth() to bring it back. The car itself goes only to anchors with a
 * CameraFollow of their own, so such an anchor trails the car and the camera trails the anchor.
 */
#include "game/cameras/CamSystem.h"

#include "game/cameras/CameraFollow.h"
#include "game/levelrun/GameManager.h"
#include "platform/core/Runtime.h"
#include "platform/prefs/PreferenceStore.h"
#include "platform/services/Log.h"

namespace qv {

CamSystem* CamSystem::Instance = nullptr;

QV_DEFINE_COMPONENT(CamSystem, Component)
void CamSystem::reflect(ClassBuilder<CamSystem>& r) {
  r.field("target", &CamSystem::target)
      .field("cams", &CamSystem::cams)
      .field("camIndex", &CamSystem::camIndex)
      .property("Target", &CamSystem::getTarget, &CamSystem::setTarget)
      .method("NextCam", &CamSystem::NextCam)
      .method("SetCamIndex", &CamSystem::SetCamIndex)
      .method("GetActiveName", &CamSystem::GetActiveName)
      .method("smooth", &CamSystem::smooth)
      .classProperty<Ref<CamSystem>>(
          "Instance", [] { return Ref<CamSystem>(Instance); }, nullptr);
}

// Looked up on each call because _camera changes when another camera is selected. Null without a
// manager, a camera or a CameraFollow on it, and the callers then skip their change.
CameraFollow* CamSystem::activeFollow() {
  GameManager* gm = GameManager::_instance;
  if (!gm || !gm->_camera) return nullptr;
  return gm->_camera->getComponent<CameraFollow>();
}

void CamSystem::awake() {
  Instance = this;
}

void CamSystem::onDestroy() {
  // A newer rig may already have taken Instance in its awake(); destroying the older one must not
  // clear it.
  if (Instance == this) Instance = nullptr;
}

void CamSystem::start() {
  // The car is spawned before any camera starts; until the car's own play
  // controller hands it over, the rig takes the level run's car itself.
  if (!target && GameManager::_instance && GameManager::_instance->_vehicles)
    setTarget(GameManager::_instance->_vehicles);
  SetCamIndex(camIndex);
}

void CamSystem::setTarget(Ref<GameObject> t) {
  target = t;
  for (const Ref<GameObject>& anchor : cams) {
    if (!anchor) continue;
    if (auto* follow = anchor->getComponent<CameraFollow>()) follow->target = t;
  }
}

std::string CamSystem::NextCam() {
  camIndex = camIndex + 1;
  // With three anchors, 2 becomes 3 and wraps to 0. With none, the index becomes 0 and SetCamIndex
  // refuses it, returning "".
  if (camIndex >= static_cast<int32_t>(cams.size())) camIndex = 0;
  return SetCamIndex(camIndex);
}

std::string CamSystem::SetCamIndex(int32_t nextIndex) {
  if (nextIndex < 0 || nextIndex >= static_cast<int32_t>(cams.size())) {
    logInfo("CamSystem: no view " + std::to_string(nextIndex) + " among " + std::to_string(cams.size()));
    return "";
  }
  // A restore still pending from the last switch would cut this snap short: after switches at 0 s
  // and 0.3 s, the first would fire at 0.5 s, only 0.2 s into the second.
  cancelInvoke("smooth");
  runtime().services.prefs->setInt("CMD", nextIndex);
  camIndex = nextIndex;
  if (CameraFollow* follow = activeFollow()) {
    follow->target = cams[camIndex];
    // The heading takes the new anchor's at once, then smooths again.
    follow->smoothing = 0;
  }
  invoke("smooth", kSnapSeconds);
  return GetActiveName();
}

std::string CamSystem::GetActiveName() {
  // The index can be out of range here, since SetCamIndex refuses a bad authored value without
  // correcting the field.
  if (camIndex < 0 || camIndex >= static_cast<int32_t>(cams.size()) || !cams[camIndex]) return "";
  return cams[camIndex]->name;
}

void CamSystem::smooth() {
  if (CameraFollow* follow = activeFollow()) follow->smoothing = kSmoothingAfterSnap;
}

}  // namespace qv
