// Animators: triggers and booleans set by name drive an authored state
// machine of keyframed clips. Disabling an animator freezes its object where
// it is; enabling it again resumes.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Component.h"

namespace qv {

class AnimationController;

class Animator : public Component {
  QV_COMPONENT(Animator)
 public:
  std::string controller;  ///< name of the authored controller ("" = parameters only)

  void SetTrigger(const std::string& name);
  void ResetTrigger(const std::string& name);
  void SetBool(const std::string& name, bool value);
  bool GetBool(const std::string& name) const;
  bool isTriggerSet(const std::string& name) const;
  /// Every trigger fired, in order (tests and the driver read it).
  const std::vector<std::string>& triggerHistory() const { return history_; }
  const std::string& currentState() const { return state_; }
  float stateTime() const { return stateTime_; }

  void update() override;
  /// Hook for the clip player: called every frame while enabled.
  static void (*clipPlayer)(Animator& a, float dt);

  std::map<std::string, bool> bools;
  std::map<std::string, bool> triggers;
  std::string state_;
  float stateTime_ = 0;

 private:
  std::vector<std::string> history_;
};

}  // namespace qv
