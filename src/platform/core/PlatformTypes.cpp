/*
 * Fills the type registry by calling staticType() on the platform's component classes, since a
 * class defined with QV_DEFINE_COMPONENT joins the registry only at that first call.
 */
#include "platform/core/PlatformTypes.h"

#include "platform/animation/Animator.h"
#include "platform/audio/Audio.h"
#include "platform/audio/UITapSound.h"
#include "platform/physics/Physics.h"
#include "platform/render/Render.h"
#include "platform/ui/UI.h"

namespace qv {

void registerPhysicsTypes();

void registerPlatformTypes() {
  // Repeat calls are harmless: the macro keeps its result in a function-local static. It also asks
  // for the base's type first, so bases needn't be listed before derived classes.
  Component::staticType();
  // Rendering, physics, audio, animation.
  MeshRenderer::staticType();
  Camera::staticType();
  Light::staticType();
  Rigidbody::staticType();
  BoxCollider::staticType();
  SphereCollider::staticType();
  CapsuleCollider::staticType();
  CylinderCollider::staticType();
  MeshCollider::staticType();
  AudioSource::staticType();
  UITapSound::staticType();
  Animator::staticType();
  // UI.
  UIRect::staticType();
  Canvas::staticType();
  Text::staticType();
  Image::staticType();
  Button::staticType();
  HoldButton::staticType();
  Toggle::staticType();
  Slider::staticType();
  ScrollRect::staticType();
  SteeringWheel::staticType();
  ShowHide::staticType();
  registerPhysicsTypes();
}

}  // namespace qv
