/*
 * Implements the object tree: a parent owns its children and components, and world poses are
 * derived from local ones and cached. A change of local pose or parent marks cached world values
 * stale down the tree, and refreshWorld rebuilds them from the parent. Objects that belong to a
 * runtime report structure and activation changes to it, while detached trees change without
 * reporting.
 */
#include "platform/core/GameObject.h"

#include <algorithm>
#include <stdexcept>

#include "platform/core/Runtime.h"

namespace qv {

GameObject::GameObject(std::string n) : name(std::move(n)) {}

GameObject::~GameObject() {
  // Components go before children so their destructors can still see the tree.
  components_.clear();
  children_.clear();
}

GameObject* GameObject::child(int index) const {
  if (index < 0 || index >= childCount()) return nullptr;
  return children_[index].get();
}

int GameObject::siblingIndex() const {
  if (!parent_) return 0;
  for (int i = 0; i < parent_->childCount(); ++i)
    if (parent_->children_[i].get() == this) return i;
  return 0;
}

GameObject* GameObject::root() {
  GameObject* r = this;
  while (r->parent_) r = r->parent_;
  return r;
}

GameObject* GameObject::createChild(const std::string& childName) {
  auto c = std::make_unique<GameObject>(childName);
  GameObject* raw = c.get();
  if (runtime_) raw->attachTo(runtime_);
  adopt(std::move(c));
  // Reported only after adopt, because whether the child is active depends on its new ancestors.
  if (runtime_ && raw->activeInHierarchy()) runtime_->activationChanged(raw, true);
  return raw;
}

// Hands ownership to the caller, or returns nullptr when childObj is not a direct child. The
// released object keeps its runtime_, which setParent relies on when it places the object
// elsewhere in the same world.
std::unique_ptr<GameObject> GameObject::release(GameObject* childObj) {
  auto it =
      std::find_if(children_.begin(), children_.end(), [&](const auto& c) { return c.get() == childObj; });
  if (it == children_.end()) return nullptr;
  std::unique_ptr<GameObject> out = std::move(*it);
  children_.erase(it);
  out->parent_ = nullptr;
  out->invalidateWorld();
  if (runtime_) runtime_->noteStructureChange();
  return out;
}

void GameObject::adopt(std::unique_ptr<GameObject> childObj) {
  childObj->parent_ = this;
  childObj->invalidateWorld();
  children_.push_back(std::move(childObj));
  if (runtime_) runtime_->noteStructureChange();
}

void GameObject::setParent(GameObject* newParent, bool worldPositionStays) {
  if (newParent == parent_) return;
  // The walk starts at newParent itself, so parenting an object to itself is refused too. The
  // checks throw before anything is detached, leaving the tree unchanged.
  for (GameObject* p = newParent; p; p = p->parent_)
    if (p == this) throw std::logic_error("setParent: '" + name + "' cannot become its own descendant");
  if (newParent && newParent->runtime_ != runtime_)
    throw std::logic_error("setParent: objects of different worlds");

  // World values and the active state are read before detaching, since release clears parent_ and
  // they would then be computed without the old ancestors.
  Vec3 wp = position();
  Quat wr = rotation();
  Vec3 ws = lossyScale();
  bool wasActive = activeInHierarchy();

  // Owns the object between leaving the old list and entering the new one.
  std::unique_ptr<GameObject> self;
  if (parent_) {
    self = parent_->release(this);
  } else if (runtime_) {
    auto& roots = const_cast<std::vector<std::unique_ptr<GameObject>>&>(runtime_->roots());
    auto it = std::find_if(roots.begin(), roots.end(), [&](const auto& r) { return r.get() == this; });
    if (it == roots.end()) throw std::logic_error("setParent: '" + name + "' is not in the scene");
    self = std::move(*it);
    roots.erase(it);
  } else {
    throw std::logic_error("setParent: a template root cannot be re-parented");
  }

  if (newParent) {
    newParent->adopt(std::move(self));
  } else {
    auto& roots = const_cast<std::vector<std::unique_ptr<GameObject>>&>(runtime_->roots());
    roots.push_back(std::move(self));
  }
  // The flag survives only on a top-level object; gaining a parent clears it.
  dontDestroyOnLoad = dontDestroyOnLoad && !newParent;

  if (worldPositionStays) {
    Vec3 ps = newParent ? newParent->lossyScale() : Vec3::one();
    // World scale 6 under a parent scale of 2 gives local scale 3. An axis where the parent's
    // scale is zero takes the world scale unchanged to avoid dividing by zero.
    localScale_ = {ps.x != 0 ? ws.x / ps.x : ws.x, ps.y != 0 ? ws.y / ps.y : ws.y,
                   ps.z != 0 ? ws.z / ps.z : ws.z};
    setPositionAndRotation(wp, wr);
  } else {
    // The local values are the same, but the new parent may move the object in the world, so
    // components are still told.
    touchTransform();
  }
  bool nowActive = activeInHierarchy();
  if (runtime_ && wasActive != nowActive) runtime_->activationChanged(this, nowActive);
}

bool GameObject::activeInHierarchy() const {
  for (const GameObject* o = this; o; o = o->parent_)
    if (!o->activeSelf_) return false;
  return true;
}

void GameObject::setActive(bool active) {
  if (active == activeSelf_) return;
  // Taken before the flag changes. Under an inactive ancestor both readings are false, so no
  // activation change is reported.
  bool was = activeInHierarchy();
  activeSelf_ = active;
  if (runtime_) runtime_->noteStructureChange();
  bool now = activeInHierarchy();
  if (runtime_ && !destroyed_ && was != now) runtime_->activationChanged(this, now);
}

// ---- transform ----

void GameObject::invalidateWorld() {
  // A top-level object keeps no cache, so its own flag says nothing about
  // its children: they are always looked at. Below that, a stale child's
  // descendants are stale already.
  worldValid_ = false;
  for (auto& c : children_)
    if (c->worldValid_) c->invalidateWorld();
}

// Requires a parent, which is dereferenced unchecked once the cache is stale.
void GameObject::refreshWorld() const {
  if (worldValid_) return;
  // As position() + rotation() * scale(lossyScale(), p) of the parent, and
  // its rotation and scale composed with ours, each in today's order.
  const Vec3 parentPosition = parent_->position();
  const Quat parentRotation = parent_->rotation();
  const Vec3 parentScale = parent_->lossyScale();
  // With the parent at x = 10, scale 2 and no rotation, local x = 1 becomes world x = 12.
  worldPosition_ = parentPosition + parentRotation * qv::scale(parentScale, localPosition_);
  worldRotation_ = (parentRotation * localRotation_).normalized();
  worldScale_ = qv::scale(parentScale, localScale_);
  worldValid_ = true;
}

void GameObject::touchTransform() {
  ++transformVersion_;
  // The cache is dropped before the callbacks, so a component that reads its world pose there gets
  // the new one. Only this object's components are called, not those of its children.
  invalidateWorld();
  for (auto& c : components_) c->onTransformChanged();
}

void GameObject::setLocalPosition(Vec3 p) {
  localPosition_ = p;
  touchTransform();
}
void GameObject::setLocalRotation(Quat q) {
  localRotation_ = q.normalized();
  touchTransform();
}
void GameObject::setLocalScale(Vec3 s) {
  localScale_ = s;
  touchTransform();
}

// Undoes the world transform in reverse order: position, rotation, then scale. An axis with zero
// scale cannot be inverted and yields 0.
Vec3 GameObject::inverseTransformPoint(Vec3 world) const {
  Vec3 d = rotation().inverse() * (world - position());
  Vec3 s = lossyScale();
  return {s.x != 0 ? d.x / s.x : 0, s.y != 0 ? d.y / s.y : 0, s.z != 0 ? d.z / s.z : 0};
}

static void poseToLocal(const GameObject* parent, Vec3 p, Quat q, Vec3& lp, Quat& lq) {
  if (!parent) {
    lp = p;
    lq = q.normalized();
  } else {
    lp = parent->inverseTransformPoint(p);
    lq = (parent->rotation().inverse() * q).normalized();
  }
}

void GameObject::setPosition(Vec3 p) {
  Quat unused;
  // The rotation result is discarded, so moving an object leaves its stored local rotation free of
  // rounding drift.
  poseToLocal(parent_, p, rotation(), localPosition_, unused);
  touchTransform();
}

void GameObject::setRotation(Quat q) {
  Vec3 unused;
  poseToLocal(parent_, position(), q, unused, localRotation_);
  touchTransform();
}

void GameObject::setPositionAndRotation(Vec3 p, Quat q) {
  poseToLocal(parent_, p, q, localPosition_, localRotation_);
  touchTransform();
}

// Does the same as setPositionAndRotation but skips onTransformChanged, while the version still
// advances and cached world values still go stale.
void GameObject::setWorldPoseSilently(Vec3 p, Quat q) {
  poseToLocal(parent_, p, q, localPosition_, localRotation_);
  ++transformVersion_;
  invalidateWorld();
}

void GameObject::lookAt(Vec3 point, Vec3 worldUp) {
  Vec3 d = point - position();
  // Closer than about 0.000001 units there is no usable direction, so the rotation is kept.
  if (d.sqrLength() < 1e-12f) return;
  setRotation(Quat::lookRotation(d, worldUp));
}

void GameObject::rotateAround(Vec3 point, Vec3 axis, float degrees) {
  Quat q = Quat::angleAxis(degrees, axis);
  // Turning 180 degrees about a vertical axis through x = 1 takes an object from x = 3 to x = -1.
  Vec3 p = point + q * (position() - point);
  setPositionAndRotation(p, q * rotation());
}

// ---- components ----

Component* GameObject::addComponent(std::unique_ptr<Component> c) {
  Component* raw = c.get();
  raw->owner_ = this;
  components_.push_back(std::move(c));
  // The owner is set and the component listed before the runtime hears of it.
  if (runtime_) runtime_->componentAdded(raw);
  return raw;
}

Component* GameObject::getComponent(const TypeInfo& type) const {
  for (const auto& c : components_)
    if (!c->destroyed_ && c->type().isA(type)) return c.get();
  return nullptr;
}

Component* GameObject::getComponentInParent(const TypeInfo& type) const {
  for (const GameObject* o = this; o; o = o->parent_)
    if (Component* c = o->getComponent(type)) return c;
  return nullptr;
}

Component* GameObject::getComponentInChildren(const TypeInfo& type, bool includeInactive) const {
  // Ancestors count only in a live scene; a search in a detached tree goes ahead even below an
  // inactive object.
  if (!includeInactive && !activeInHierarchy() && runtime_) return nullptr;
  if (Component* c = getComponent(type)) return c;
  for (const auto& ch : children_) {
    if (!includeInactive && !ch->activeSelf_) continue;
    if (Component* c = ch->getComponentInChildren(type, includeInactive)) return c;
  }
  return nullptr;
}

void GameObject::collect(const TypeInfo& type, bool includeInactive,
                         const std::function<void(Component*)>& fn) const {
  // An object that is switched off hides its whole subtree, but ancestors above the starting
  // object are not checked.
  if (!includeInactive && !activeSelf_) return;
  for (const auto& c : components_)
    if (!c->destroyed_ && c->type().isA(type)) fn(c.get());
  for (const auto& ch : children_) ch->collect(type, includeInactive, fn);
}

void GameObject::forEachDescendant(const std::function<void(GameObject*)>& fn, bool includeSelf) {
  if (includeSelf) fn(this);
  // Indexing and rereading the size keep the loop valid when fn appends children, which would
  // invalidate iterators.
  for (size_t i = 0; i < children_.size(); ++i) children_[i]->forEachDescendant(fn, true);
}

// Numbers each object before its descendants and reports the components it already holds, so a
// tree built detached becomes known to the runtime in one pass.
void GameObject::attachTo(Runtime* rt) {
  runtime_ = rt;
  id_ = rt->nextObjectId();
  for (auto& c : components_) rt->componentAdded(c.get());
  for (auto& ch : children_) ch->attachTo(rt);
}

}  // namespace qv
