#include "game/cameras/BonnetCam.h"

#include "game/levelrun/GameManager.h"
#include "platform/core/Runtime.h"

namespace qv {

QV_DEFINE_COMPONENT(BonnetCam, Component)
void BonnetCam::reflect(ClassBuilder<BonnetCam>& r) {
  r.field("bonnet", &BonnetCam::bonnet).field("target", &BonnetCam::target);
}

void BonnetCam::start() {
  GameObject* mount = runtime().find("CAR_BONNET");
  bonnet = mount;
  target = mount;
  if (!mount) return;
  GameObject* self = gameObject();
  self->setParent(mount, false);
  self->setLocalRotation(Quat::identity());
  self->setLocalPosition(Vec3::zero());
}

void BonnetCam::update() {
  GameObject* mount = bonnet.get();
  if (!mount || !mount->parent()) return;
  GameManager* gm = GameManager::_instance;
  if (!gm || !gm->isCompleted) return;
  // Off the car, keeping the world rotation it had at this moment; the
  // camera, still its child, goes with it. Once detached this never repeats.
  mount->setParent(nullptr, true);
  mount->setPosition(kParkedPosition);
}

}  // namespace qv
