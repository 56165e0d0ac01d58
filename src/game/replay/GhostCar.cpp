/*
 * Moves a see-through copy of a car along a track of poses. spawnGhost creates the object, stands
 * it on the first pose and hands track and car to follow. The first lateUpdate that finds the car
 * builds the meshes, and lateUpdate then sets the pose for the current time. That time is the
 * run's secs, so the ghost keeps no clock of its own and halts when the run's clock does.
 */
#include "game/replay/GhostCar.h"

#include "game/levelrun/GameManager.h"
#include "platform/core/Runtime.h"
#include "platform/render/Render.h"

namespace qv {

QV_DEFINE_COMPONENT(GhostCar, Component)
void GhostCar::reflect(ClassBuilder<GhostCar>& r) {
  r.field("opacity", &GhostCar::opacity).field("tint", &GhostCar::tint);
}

void GhostCar::follow(std::vector<PoseSample> track, GameObject* lookOf) {
  track_ = std::move(track);
  lookOf_ = Ref<GameObject>(lookOf);
  built_ = false;
}

float GhostCar::clock_s() const {
  return GameManager::_instance ? GameManager::_instance->secs : 0.0f;
}

void GhostCar::copyLooks(const GameObject& from, GameObject& to) {
  // Only what is drawn: meshes with their own see-through copy of the
  // material. Hidden parts (the reversing lights, the stop lights) stay out;
  // a car hidden for "Show me" still lends its meshes.
  for (const auto& comp : from.components()) {
    auto* mesh = dynamic_cast<const MeshRenderer*>(comp.get());
    if (!mesh) continue;
    auto* copy = to.addComponent<MeshRenderer>();
    copy->shape = mesh->shape;
    copy->size = mesh->size;
    copy->center = mesh->center;
    copy->castShadows = false;
    auto material = std::make_shared<Material>();
    // Copied by value, so the colour set below leaves the car's own material unchanged; a mesh
    // without one starts from a default Material.
    if (mesh->material) *material = *mesh->material;
    Color c = material->color;
    // The mean of car and tint: red 0.2 with a tint of 0.8 gives 0.5.
    material->color = {0.5f * (c.r + tint.r), 0.5f * (c.g + tint.g), 0.5f * (c.b + tint.b), opacity};
    copy->material = material;
  }
  for (int i = 0; i < from.childCount(); ++i) {
    const GameObject* child = from.child(i);
    // Tested on children only, not on the top object, so the car's own hidden state does not
    // matter.
    if (!child->activeSelf()) continue;
    GameObject* mine = to.createChild(child->name);
    mine->setLocalPosition(child->localPosition());
    mine->setLocalRotation(child->localRotation());
    mine->setLocalScale(child->localScale());
    copyLooks(*child, *mine);
  }
}

void GhostCar::lateUpdate() {
  if (!built_ && lookOf_) {
    built_ = true;
    // Position and rotation come from the track, so only the scale is taken from the car's root.
    gameObject()->setLocalScale(lookOf_->localScale());
    copyLooks(*lookOf_, *gameObject());
  }
  // When the track yields no pose, the ghost stays where it is.
  if (auto pose = poseAt(track_, clock_s()))
    gameObject()->setPositionAndRotation(pose->position, pose->rotation);
}

GhostCar* spawnGhost(Runtime& rt, std::vector<PoseSample> track, GameObject* car) {
  GameObject* o = rt.createObject("Ghost");
  auto* ghost = o->addComponent<GhostCar>();
  if (!track.empty()) o->setPositionAndRotation(track.front().position, track.front().rotation);
  ghost->follow(std::move(track), car);
  return ghost;
}

}  // namespace qv
