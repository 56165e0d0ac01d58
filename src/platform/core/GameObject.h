// Scene objects: a name, a tag, an active flag, an ordered list of children,
// a transform and components.
//
// Transform convention: position in world units, rotation a unit quaternion,
// scale per axis; world values are composed through the parents. An object
// either lives in a Runtime (a scene object) or in the content library (part
// of an authored template, never awake).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/math/Math.h"

namespace qv {

class Runtime;

class GameObject : public Object {
 public:
  explicit GameObject(std::string name = "GameObject");
  ~GameObject() override;
  GameObject(const GameObject&) = delete;
  GameObject& operator=(const GameObject&) = delete;

  std::string name;
  std::string tag = "Untagged";

  uint64_t id() const { return id_; }
  Runtime* runtime() const { return runtime_; }

  // ---- hierarchy ----
  GameObject* parent() const { return parent_; }
  int childCount() const { return static_cast<int>(children_.size()); }
  /// Child by index, or null when out of range.
  GameObject* child(int index) const;
  int siblingIndex() const;
  /// Moves this object under `parent` (null: to the top level of its scene).
  /// With `worldPositionStays` the world pose is kept, else the local one.
  void setParent(GameObject* parent, bool worldPositionStays = true);
  /// Appends a new, empty child object.
  GameObject* createChild(const std::string& childName);
  /// Detaches a child and hands over its ownership (used by cloning).
  std::unique_ptr<GameObject> release(GameObject* childObj);
  void adopt(std::unique_ptr<GameObject> childObj);
  GameObject* root();

  // ---- active state ----
  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const;
  void setActive(bool active);

  // ---- transform ----
  Vec3 localPosition() const { return localPosition_; }
  Quat localRotation() const { return localRotation_; }
  Vec3 localScale() const { return localScale_; }
  void setLocalPosition(Vec3 p);
  void setLocalRotation(Quat q);
  void setLocalScale(Vec3 s);
  // Inline: asked many times a frame, mostly of unmoved objects (see the
  // cache below).
  Vec3 position() const {
    if (!parent_) return localPosition_;
    if (!worldValid_) refreshWorld();
    return worldPosition_;
  }
  Quat rotation() const {
    if (!parent_) return localRotation_;
    if (!worldValid_) refreshWorld();
    return worldRotation_;
  }
  Vec3 lossyScale() const {
    if (!parent_) return localScale_;
    if (!worldValid_) refreshWorld();
    return worldScale_;
  }
  void setPosition(Vec3 p);
  void setRotation(Quat q);
  void setPositionAndRotation(Vec3 p, Quat q);
  Vec3 forward() const { return rotation() * Vec3::forward(); }
  Vec3 up() const { return rotation() * Vec3::up(); }
  Vec3 right() const { return rotation() * Vec3::right(); }
  Vec3 transformPoint(Vec3 local) const { return position() + rotation() * qv::scale(lossyScale(), local); }
  Vec3 inverseTransformPoint(Vec3 world) const;
  /// Turns the forward axis toward `point`, with `worldUp` as the up hint.
  void lookAt(Vec3 point, Vec3 worldUp = Vec3::up());
  /// Orbits the object about `point` and `axis` by `degrees` (turning it too).
  void rotateAround(Vec3 point, Vec3 axis, float degrees);
  /// Counts changes of this object's own transform (not its parents').
  uint64_t transformVersion() const { return transformVersion_; }
  /// Sets the world pose without telling the components (physics write-back).
  void setWorldPoseSilently(Vec3 p, Quat q);

  // ---- components ----
  Component* addComponent(std::unique_ptr<Component> c);
  template <class T>
  T* addComponent() {
    return static_cast<T*>(addComponent(std::make_unique<T>()));
  }
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
  Component* getComponent(const TypeInfo& type) const;
  template <class T>
  T* getComponent() const {
    return static_cast<T*>(getComponent(T::staticType()));
  }
  /// On this object or the nearest ancestor that has one.
  Component* getComponentInParent(const TypeInfo& type) const;
  template <class T>
  T* getComponentInParent() const {
    return static_cast<T*>(getComponentInParent(T::staticType()));
  }
  /// On this object or a descendant (depth first, children in order).
  Component* getComponentInChildren(const TypeInfo& type, bool includeInactive = false) const;
  template <class T>
  T* getComponentInChildren(bool includeInactive = false) const {
    return static_cast<T*>(getComponentInChildren(T::staticType(), includeInactive));
  }
  template <class T>
  std::vector<T*> getComponentsInChildren(bool includeInactive = false) const {
    std::vector<T*> out;
    collect(T::staticType(), includeInactive, [&](Component* c) { out.push_back(static_cast<T*>(c)); });
    return out;
  }
  void forEachDescendant(const std::function<void(GameObject*)>& fn, bool includeSelf = true);

  /// Objects marked so survive scene loads (only top-level objects can be).
  bool dontDestroyOnLoad = false;
  bool isDestroyed() const { return destroyed_; }

 private:
  friend class Runtime;
  void collect(const TypeInfo& type, bool includeInactive, const std::function<void(Component*)>& fn) const;
  void touchTransform();
  void attachTo(Runtime* rt);
  /// Marks this object's world pose, and so its descendants', as stale.
  void invalidateWorld();
  /// Brings the cached world pose up to date (only for an object with a parent).
  void refreshWorld() const;

  uint64_t id_ = 0;
  Runtime* runtime_ = nullptr;
  GameObject* parent_ = nullptr;
  std::vector<std::unique_ptr<GameObject>> children_;
  std::vector<std::unique_ptr<Component>> components_;
  bool activeSelf_ = true;
  bool destroyed_ = false;
  Vec3 localPosition_;
  Quat localRotation_;
  Vec3 localScale_ = Vec3::one();
  uint64_t transformVersion_ = 0;
  // The world pose composed through the parents, kept until this object or
  // an ancestor moves or is re-parented: game code, the cameras and the
  // physics ask for it many times a frame, mostly of objects that did not
  // move. Computed with the very arithmetic of a fresh composition, so a
  // cached answer has the same bits. A valid cache implies the parent's is
  // valid too (or the parent is at the top level, which needs none), so
  // invalidating stops at the first stale descendant.
  mutable bool worldValid_ = false;
  mutable Vec3 worldPosition_;
  mutable Quat worldRotation_;
  mutable Vec3 worldScale_;
};

}  // namespace qv
