// What happens when the car touches level objects: the finish, lifts,
// rotating platforms, props that cost a chance, barriers that open for a
// while, the blink of what was hit, the sounds, and the end-of-level camera.
#pragma once

#include <memory>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/render/Render.h"

namespace qv {

class VehicleBody : public Component {
  QV_COMPONENT(VehicleBody)
 public:
  Ref<MeshRenderer> body_mesh;         ///< the car's body, focus of the failure camera
  std::shared_ptr<Material> prop_mat;  ///< what the blinking object wore before the alert
  Ref<GameObject> tempBarier;          ///< the barrier opened last (one slot)
  float _speedCam = 0;                 ///< completion orbit speed, degrees per frame
  float delayOn = 0.25f;               ///< s from a blink-off to the next blink-on
  float delayOff = 0.5f;               ///< s from a blink-on to the next blink-off
  bool canblink = true;
  Ref<GameObject> BlinkObject;

  void Blink(Ref<GameObject> blinkObject);
  void BlinkOn();
  void BlinkOff();
  void StopBlink();
  void hit();
  void EnableBar();
  void EnableBar2();
  void FailAd();
  void CompleteAd();

  void start() override;
  void update() override;
  void onTriggerEnter(Collider* other) override;
  void onTriggerExit(Collider* other) override;
  void onCollisionEnter(const Collision& c) override;

  /// The name fragments of surfaces the car may touch freely.
  static const std::vector<std::string>& safeNameFragments();

 private:
  /// A barrier a chance hit opened, and when (scaled time, s) it closes again.
  struct OpenBarrier {
    Ref<GameObject> barrier;
    bool boxKind;  ///< opened by the box-collider step (EnableBar2), else EnableBar
    double closesAt;
  };

  void setCarLights(bool on);
  void openBarrier(GameObject* barrier, bool boxKind);
  void closeBarriersDue(bool boxKind);
  void restoreBlinkedMaterial();

  std::vector<OpenBarrier> openBarriers_;
  Ref<GameObject> alertWearer_;   ///< the object showing the alert material, if any
  bool lightsBlinkedOn_ = false;  ///< the blink has the car's lights on
};

}  // namespace qv
