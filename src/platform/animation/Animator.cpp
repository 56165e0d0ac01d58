#include "platform/animation/Animator.h"

#include "platform/core/Runtime.h"

namespace qv {

void (*Animator::clipPlayer)(Animator&, float) = nullptr;

QV_DEFINE_COMPONENT(Animator, Component)
void Animator::reflect(ClassBuilder<Animator>& r) {
  r.field("controller", &Animator::controller)
      .method("SetTrigger", &Animator::SetTrigger)
      .method("ResetTrigger", &Animator::ResetTrigger)
      .method("SetBool", &Animator::SetBool)
      .method("GetBool", &Animator::GetBool)
      .property("currentState", &Animator::currentState);
}

void Animator::SetTrigger(const std::string& name) {
  triggers[name] = true;
  history_.push_back(name);
}

void Animator::ResetTrigger(const std::string& name) { triggers[name] = false; }

void Animator::SetBool(const std::string& name, bool value) { bools[name] = value; }

bool Animator::GetBool(const std::string& name) const {
  auto it = bools.find(name);
  return it != bools.end() && it->second;
}

bool Animator::isTriggerSet(const std::string& name) const {
  auto it = triggers.find(name);
  return it != triggers.end() && it->second;
}

void Animator::update() {
  float dt = runtime().time.deltaTime;
  if (clipPlayer) clipPlayer(*this, dt);
  stateTime_ += dt;
}

}  // namespace qv
