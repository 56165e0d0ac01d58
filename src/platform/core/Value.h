// A dynamically typed value: what reflection reads and writes, what content
// files and the automation driver exchange with game objects.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "platform/core/Asset.h"
#include "platform/core/Ref.h"
#include "platform/math/Math.h"

namespace qv {

class GameObject;
class Component;

/// A reference to an authored object tree that can be spawned.
struct TemplateRef {
  Ref<GameObject> root;
  std::string path;  ///< content path, e.g. "levels/mode1/level01"
  explicit operator bool() const { return static_cast<bool>(root); }
  bool operator==(const TemplateRef& o) const { return root == o.root; }
};

struct Value;
using ValueList = std::vector<Value>;

struct Value {
  using Data = std::variant<std::monostate, bool, int32_t, float, std::string, Vec3, Quat, Color,
                            Ref<GameObject>, Ref<Component>, TemplateRef, std::shared_ptr<Asset>, ValueList>;
  Data data;

  Value() = default;
  Value(bool b) : data(b) {}
  Value(int32_t i) : data(i) {}
  Value(float f) : data(f) {}
  Value(double f) : data(static_cast<float>(f)) {}
  Value(const char* s) : data(std::string(s)) {}
  Value(std::string s) : data(std::move(s)) {}
  Value(Vec3 v) : data(v) {}
  Value(Quat q) : data(q) {}
  Value(Color c) : data(c) {}
  Value(Ref<GameObject> o) : data(std::move(o)) {}
  Value(Ref<Component> c) : data(std::move(c)) {}
  Value(TemplateRef t) : data(std::move(t)) {}
  Value(std::shared_ptr<Asset> a) : data(std::move(a)) {}
  Value(ValueList l) : data(std::move(l)) {}

  bool isNull() const { return std::holds_alternative<std::monostate>(data); }
  template <class T>
  bool is() const {
    return std::holds_alternative<T>(data);
  }
  template <class T>
  const T& as() const {
    return std::get<T>(data);
  }

  /// Numeric reads accept ints, floats and bools alike.
  bool toBool() const;
  int32_t toInt() const;
  float toFloat() const;
  std::string toString() const;
};

}  // namespace qv
