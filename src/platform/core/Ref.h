// Weak references to runtime objects.
//
// Game code holds references to objects and components that the scene may
// destroy at any time. A Ref reads as null once its target is gone, so a
// stale reference is an ordinary "none" instead of a dangling pointer.
#pragma once

#include <cstdint>
#include <memory>

namespace qv {

/// Shared between an object and every Ref to it; cleared when the object dies.
struct Lifetime {
  bool alive = true;
};

/// Base of everything a Ref can point at (objects and components).
class Object {
 public:
  Object() : life_(std::make_shared<Lifetime>()) {}
  // A copy is a new object with its own lifetime (templates are cloned).
  Object(const Object&) : life_(std::make_shared<Lifetime>()) {}
  Object& operator=(const Object&) { return *this; }
  virtual ~Object() { life_->alive = false; }

  const std::shared_ptr<Lifetime>& lifetime() const { return life_; }
  /// Marks the object dead for every Ref before it is actually freed.
  void markDead() { life_->alive = false; }
  bool isAlive() const { return life_->alive; }

 private:
  std::shared_ptr<Lifetime> life_;
};

template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* p) : ptr_(p), life_(p ? p->lifetime() : nullptr) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Ref(const Ref<U>& o) : ptr_(o.get()), life_(o.get() ? o.get()->lifetime() : nullptr) {}

  T* get() const { return life_ && life_->alive ? ptr_ : nullptr; }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  bool operator==(const Ref& o) const { return get() == o.get(); }
  bool operator==(std::nullptr_t) const { return get() == nullptr; }
  bool operator==(const T* p) const { return get() == p; }

 private:
  T* ptr_ = nullptr;
  std::shared_ptr<Lifetime> life_;
};

}  // namespace qv
