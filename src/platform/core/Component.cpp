/*
 * Passes a component's delayed calls, routines and enable changes on to the runtime reached
 * through its owner. Without an owner or a runtime those requests are silently dropped, though
 * setEnabled still stores the flag.
 */
#include "platform/core/Component.h"

#include "platform/core/GameObject.h"
#include "platform/core/Runtime.h"

namespace qv {

const TypeInfo& Component::staticType() {
  static const TypeInfo* t = [] {
    TypeInfo& info = TypeRegistry::instance().add("Component");
    ClassBuilder<Component> b(info);
    b.property("enabled", &Component::enabled, &Component::setEnabled);
    return &info;
  }();
  return *t;
}

// name() and tag() return references, so the ownerless case needs a string that outlives the call.
static const std::string kEmpty;

const std::string& Component::name() const {
  return owner_ ? owner_->name : kEmpty;
}
const std::string& Component::tag() const {
  return owner_ ? owner_->tag : kEmpty;
}

void Component::setEnabled(bool on) {
  // Setting the same state again must not reach the runtime as a change.
  if (on == enabled_) return;
  enabled_ = on;
  if (owner_ && owner_->runtime()) owner_->runtime()->enabledChanged(this);
}

bool Component::isActiveAndEnabled() const {
  return enabled_ && !destroyed_ && owner_ && owner_->runtime() && owner_->activeInHierarchy();
}

void Component::invoke(const std::string& method, float delaySeconds) {
  if (owner_ && owner_->runtime()) owner_->runtime()->scheduleInvoke(this, method, delaySeconds);
}

void Component::cancelInvoke(const std::string& method) {
  // A pointer to the name limits the cancellation to that method; the overload without arguments
  // passes nullptr instead.
  if (owner_ && owner_->runtime()) owner_->runtime()->cancelInvoke(this, &method);
}

void Component::cancelInvoke() {
  if (owner_ && owner_->runtime()) owner_->runtime()->cancelInvoke(this, nullptr);
}

bool Component::isInvoking(const std::string& method) const {
  return owner_ && owner_->runtime() && owner_->runtime()->isInvoking(this, method);
}

void Component::startRoutine(Routine routine) {
  if (owner_ && owner_->runtime()) owner_->runtime()->startRoutine(this, std::move(routine));
}

void Component::stopAllRoutines() {
  if (owner_ && owner_->runtime()) owner_->runtime()->stopRoutines(this);
}

}  // namespace qv
