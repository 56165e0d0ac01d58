// The car's tyres and body: a squeal that rises with the wheels' sideways
// slip, rolling noise from the ground while the car moves, and a thump
// scaled by the impact speed when the car lands or hits something (on top
// of the run's own hit and crash sounds). It plays through sources of its
// own on child objects, routed like the engine and muted with it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/audio/Audio.h"
#include "platform/core/Component.h"
#include "platform/math/Math.h"

namespace qv {

class Rigidbody;
class WheelCollider;

class TyreSound : public Component {
  QV_COMPONENT(TyreSound)
 public:
  std::shared_ptr<AudioClip> squealClip;  ///< a loop
  std::shared_ptr<AudioClip> rollClip;    ///< a loop
  std::shared_ptr<AudioClip> thumpClip;   ///< a one-shot

  /// Sideways slip (tangent of the slip angle) from which the tyres squeal,
  /// and the slip over which the squeal grows to full.
  static constexpr float kSlipFrom = 0.12f, kSlipRange = 0.4f;
  /// Speed change within one frame (units/s) that sounds as a knock; the thump is full at kFullImpact.
  static constexpr float kImpactFrom = 1.5f, kFullImpact = 8.0f;

  /// 0..1: how hard the tyres squeal now.
  float squeal() const { return squeal_; }

  void update() override;
  /// Only shapes what is heard: an unheard run leaves it.
  bool presentsOnly() const override { return true; }

 private:
  AudioSource* makeSource(const char* name, const std::shared_ptr<AudioClip>& clip, bool loop);
  /// Gathers the body, the engine's source and the wheels again when the
  /// car's tree may have changed (the runtime's structure version).
  void refreshParts();
  AudioSource* squealSource_ = nullptr;
  AudioSource* rollSource_ = nullptr;
  AudioSource* thumpSource_ = nullptr;
  bool made_ = false, wasGrounded_ = true, haveLast_ = false;
  Vec3 lastVelocity_{};
  // What the car is made of, gathered at partsVersion_.
  uint64_t partsVersion_ = 0;
  bool haveParts_ = false;
  Rigidbody* body_ = nullptr;
  AudioSource* engine_ = nullptr;
  std::vector<WheelCollider*> wheels_;
  float squeal_ = 0;
};

}  // namespace qv
