// The reflection registry.
//
// Every component class and every static game class declares its public
// fields, class-wide values and operations once, under the names the game
// uses. Content files set authored fields by name, delayed calls and UI
// controls invoke operations by name, and the automation driver reads and
// writes all of them through this one registry.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/core/Value.h"

namespace qv {

class Asset;
class Component;
class GameObject;
class TypeInfo;

enum class Kind {
  Void,
  Bool,
  Int,
  Float,
  String,
  Vec3,
  Quat,
  Color,
  Object,
  Component,
  Template,
  Asset,
  List,
  Handler,
  Map,    ///< names to values of one type: JSON {NAME: VALUE, ...}
  Choice  ///< one of a few names, held as its index (an enum)
};

struct TypeDesc {
  TypeDesc() = default;
  TypeDesc(Kind k, const TypeInfo& (*component)() = nullptr, const char* asset = nullptr)
      : kind(k), componentType(component), assetKind(asset) {}

  Kind kind = Kind::Void;
  /// For Kind::Component: the required type (a function, so a class may refer to itself).
  const TypeInfo& (*componentType)() = nullptr;
  const char* assetKind = nullptr;    ///< for Kind::Asset: Material::kKind etc.
  std::shared_ptr<TypeDesc> element;  ///< for Kind::List and Kind::Map
  /// For Kind::Choice: the names, in the order of the values they stand for.
  std::shared_ptr<const std::vector<std::string>> choices;
  std::string describe() const;
};

/// Thrown when a value does not fit the declared type of a field or argument.
struct ReflectionError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct FieldInfo {
  std::string name;
  TypeDesc type;
  bool isStatic = false;
  std::function<Value(Component*)> get;
  /// Writes without the range check (what copying a tree needs); empty for
  /// read-only properties. Authored and scripted writes go through assign().
  std::function<void(Component*, const Value&)> set;
  /// The unit of a physical quantity ("m", "s", "kg", "m/s", ...; "" for none).
  std::string unit;
  /// The values a number may take, inclusive; each part of a vector or list
  /// of numbers alike. Content and scripts are refused outside them, so a
  /// typo such as a negative radius stops at the file instead of in the solver.
  std::optional<double> min, max;
  /// For a class-wide value: puts back the value it held when its class was
  /// registered (empty for properties, whose state lives elsewhere).
  std::function<void()> resetToInitial;
  /// For a field of an asset kind: reads and writes the asset's member (the
  /// component accessors above stay empty).
  std::function<Value(const Asset*)> readAsset;
  std::function<void(Asset*, const Value&)> writeAsset;
  /// The least allowed value itself is refused ("above 0": a length of 0
  /// would divide by zero where a tiny one is merely short).
  bool minExclusive = false;
  /// An asset entry without this field is refused (it has no useful default).
  bool required = false;

  /// What is wrong with `v` for this field's range, or "" when it fits.
  std::string rangeProblem(const Value& v) const;
  /// set() after the range check; throws ReflectionError.
  void assign(Component* c, const Value& v) const;
  /// writeAsset() after the range check; throws ReflectionError.
  void assignAsset(Asset* a, const Value& v) const;
  /// "m, 0 to 1" and the like: the unit and range as the driver prints them.
  std::string describeRange() const;
};

/// Optional facts about a field, given after its member in a reflect():
/// `.field("radius", &WheelCollider::radius, unit("m"), min(0))`.
struct FieldOption {
  const char* unit = nullptr;
  std::optional<double> min, max;
  bool minExclusive = false;
  bool required = false;
  std::shared_ptr<const std::vector<std::string>> choices;
};
inline FieldOption unit(const char* u) {
  FieldOption o;
  o.unit = u;
  return o;
}
inline FieldOption min(double lo) {
  FieldOption o;
  o.min = lo;
  return o;
}
inline FieldOption max(double hi) {
  FieldOption o;
  o.max = hi;
  return o;
}
inline FieldOption range(double lo, double hi) {
  FieldOption o;
  o.min = lo;
  o.max = hi;
  return o;
}
/// More than `lo` (lo itself refused).
inline FieldOption above(double lo) {
  FieldOption o;
  o.min = lo;
  o.minExclusive = true;
  return o;
}
/// An asset field every entry must give.
inline FieldOption required() {
  FieldOption o;
  o.required = true;
  return o;
}
/// An enum field read from names, the first name for the enum's value 0.
inline FieldOption choices(std::vector<std::string> names) {
  FieldOption o;
  o.choices = std::make_shared<const std::vector<std::string>>(std::move(names));
  return o;
}

struct MethodInfo {
  std::string name;
  std::vector<TypeDesc> params;
  TypeDesc result;
  bool isStatic = false;
  std::function<Value(Component*, const ValueList&)> invoke;
};

class TypeInfo {
 public:
  std::string name;
  const TypeInfo* base = nullptr;
  std::function<std::unique_ptr<Component>()> factory;  ///< empty for static classes
  std::vector<FieldInfo> fields;
  std::vector<MethodInfo> methods;

  // ---- for an asset kind (empty for components and static classes) ----
  /// What content names the kind by (Material::kKind, ...).
  const char* assetKind = nullptr;
  /// The file under assets/ holding one entry per asset, {NAME: {FIELD: VALUE}};
  /// "" for a kind whose assets are made inside another kind's entries.
  std::string assetFile;
  std::function<std::shared_ptr<Asset>()> makeAsset;
  /// Assets of another kind made inside each entry: KEY: {NAME: VALUE, ...}
  /// makes one asset of `kind` per name, VALUE read as its `valueField`, and
  /// `parentField` naming the entry that made it (a mixer's groups).
  struct Nested {
    std::string key;
    std::string kind;  ///< registered class name
    std::string valueField;
    std::string parentField;
  };
  std::vector<Nested> nested;
  /// A check across fields and entries once an asset is read: what is wrong,
  /// or "" (a mixer group's parameter must be one of its mixer's).
  std::function<std::string(const Asset&)> check;

  const FieldInfo* field(const std::string& n) const;
  const MethodInfo* method(const std::string& n) const;
  bool isA(const TypeInfo& other) const;
};

class TypeRegistry {
 public:
  static TypeRegistry& instance();
  TypeInfo& add(const std::string& name);
  const TypeInfo* find(const std::string& name) const;
  std::vector<const TypeInfo*> all() const;
  /// Puts every class-wide value of every registered class back to the value
  /// it held at registration, so one test or run cannot leak into the next.
  void resetClassValues() const;

 private:
  std::map<std::string, std::unique_ptr<TypeInfo>> types_;
};

// ---- conversion between C++ field types and Value ----------------------------

template <class T, class = void>
struct ValueConv;

template <>
struct ValueConv<bool> {
  static TypeDesc desc() { return {Kind::Bool}; }
  static Value to(bool v) { return Value(v); }
  static bool from(const Value& v) { return v.toBool(); }
};
template <>
struct ValueConv<int32_t> {
  static TypeDesc desc() { return {Kind::Int}; }
  static Value to(int32_t v) { return Value(v); }
  static int32_t from(const Value& v) { return v.toInt(); }
};
template <>
struct ValueConv<float> {
  static TypeDesc desc() { return {Kind::Float}; }
  static Value to(float v) { return Value(v); }
  static float from(const Value& v) { return v.toFloat(); }
};
template <>
struct ValueConv<std::string> {
  static TypeDesc desc() { return {Kind::String}; }
  static Value to(const std::string& v) { return Value(v); }
  static std::string from(const Value& v) { return v.toString(); }
};
template <class E>
struct ValueConv<E, std::enable_if_t<std::is_enum_v<E>>> {
  static TypeDesc desc() { return {Kind::Int}; }
  static Value to(E v) { return Value(static_cast<int32_t>(v)); }
  static E from(const Value& v) { return static_cast<E>(v.toInt()); }
};

Value requireKind(const Value& v, Kind k, const char* what);

template <>
struct ValueConv<Vec3> {
  static TypeDesc desc() { return {Kind::Vec3}; }
  static Value to(Vec3 v) { return Value(v); }
  static Vec3 from(const Value& v) { return requireKind(v, Kind::Vec3, "vector").as<Vec3>(); }
};
template <>
struct ValueConv<Quat> {
  static TypeDesc desc() { return {Kind::Quat}; }
  static Value to(Quat v) { return Value(v); }
  static Quat from(const Value& v) { return requireKind(v, Kind::Quat, "rotation").as<Quat>(); }
};
template <>
struct ValueConv<Color> {
  static TypeDesc desc() { return {Kind::Color}; }
  static Value to(Color v) { return Value(v); }
  static Color from(const Value& v) { return requireKind(v, Kind::Color, "colour").as<Color>(); }
};
template <>
struct ValueConv<Ref<GameObject>> {
  static TypeDesc desc() { return {Kind::Object}; }
  static Value to(const Ref<GameObject>& v) { return Value(v); }
  static Ref<GameObject> from(const Value& v);
};
template <>
struct ValueConv<TemplateRef> {
  static TypeDesc desc() { return {Kind::Template}; }
  static Value to(const TemplateRef& v) { return Value(v); }
  static TemplateRef from(const Value& v) {
    if (v.isNull()) return {};
    return requireKind(v, Kind::Template, "template").as<TemplateRef>();
  }
};

/// Component references: anything deriving from Component with a staticType().
Ref<Component> componentFromValue(const Value& v, const TypeInfo& required);

template <class C>
struct ValueConv<Ref<C>, std::enable_if_t<std::is_base_of_v<Component, C>>> {
  static TypeDesc desc() { return {Kind::Component, &C::staticType}; }
  static Value to(const Ref<C>& v) { return Value(Ref<Component>(v.get())); }
  static Ref<C> from(const Value& v) {
    return Ref<C>(static_cast<C*>(componentFromValue(v, C::staticType()).get()));
  }
};

template <class A>
struct ValueConv<std::shared_ptr<A>, std::enable_if_t<std::is_base_of_v<Asset, A>>> {
  static TypeDesc desc() { return {Kind::Asset, nullptr, A::kKind}; }
  static Value to(const std::shared_ptr<A>& v) {
    return v ? Value(std::static_pointer_cast<Asset>(v)) : Value();
  }
  static std::shared_ptr<A> from(const Value& v) {
    if (v.isNull()) return nullptr;
    auto a = requireKind(v, Kind::Asset, A::kKind).template as<std::shared_ptr<Asset>>();
    auto typed = std::dynamic_pointer_cast<A>(a);
    if (a && !typed) throw ReflectionError(std::string("expected a ") + A::kKind);
    return typed;
  }
};

template <class T>
struct ValueConv<std::vector<T>> {
  static TypeDesc desc() {
    TypeDesc d{Kind::List};
    d.element = std::make_shared<TypeDesc>(ValueConv<T>::desc());
    return d;
  }
  static Value to(const std::vector<T>& v) {
    ValueList l;
    l.reserve(v.size());
    for (const auto& e : v) l.push_back(ValueConv<T>::to(e));
    return Value(std::move(l));
  }
  static std::vector<T> from(const Value& v) {
    if (v.isNull()) return {};
    Value checked = requireKind(v, Kind::List, "list");
    const auto& l = checked.template as<ValueList>();
    std::vector<T> out;
    out.reserve(l.size());
    for (const auto& e : l) out.push_back(ValueConv<T>::from(e));
    return out;
  }
};

/// A map reads as a list of [NAME, VALUE] pairs, in the order of the names.
template <class T>
struct ValueConv<std::map<std::string, T>> {
  static TypeDesc desc() {
    TypeDesc d{Kind::Map};
    d.element = std::make_shared<TypeDesc>(ValueConv<T>::desc());
    return d;
  }
  static Value to(const std::map<std::string, T>& m) {
    ValueList l;
    l.reserve(m.size());
    for (const auto& [k, e] : m) l.push_back(Value(ValueList{Value(k), ValueConv<T>::to(e)}));
    return Value(std::move(l));
  }
  static std::map<std::string, T> from(const Value& v) {
    if (v.isNull()) return {};
    Value checked = requireKind(v, Kind::List, "map");
    std::map<std::string, T> out;
    for (const auto& e : checked.template as<ValueList>()) {
      Value checkedPair = requireKind(e, Kind::List, "[name, value] pair");
      const auto& pair = checkedPair.template as<ValueList>();
      if (pair.size() != 2 || !pair[0].template is<std::string>())
        throw ReflectionError("expected a [name, value] pair");
      out[pair[0].template as<std::string>()] = ValueConv<T>::from(pair[1]);
    }
    return out;
  }
};

template <class T>
using Bare = std::remove_cvref_t<T>;

/// Applies the options given after a field's member to its record.
inline void applyFieldOption(FieldInfo& f, const FieldOption& o) {
  if (o.unit) f.unit = o.unit;
  if (o.min) f.min = o.min;
  if (o.max) f.max = o.max;
  if (o.minExclusive) f.minExclusive = true;
  if (o.required) f.required = true;
  if (o.choices) {
    f.type = TypeDesc{Kind::Choice};
    f.type.choices = o.choices;
  }
}

// ---- the per-class builder ---------------------------------------------------

template <class C>
class ClassBuilder {
 public:
  explicit ClassBuilder(TypeInfo& t) : t_(t) {}

  template <class T, class... O>
  ClassBuilder& field(const char* name, T C::*member, O... options) {
    FieldInfo f;
    f.name = name;
    f.type = ValueConv<T>::desc();
    f.get = [member](Component* c) { return ValueConv<T>::to(static_cast<C*>(c)->*member); };
    f.set = [member](Component* c, const Value& v) { static_cast<C*>(c)->*member = ValueConv<T>::from(v); };
    return add(std::move(f), options...);
  }

  /// A class-wide value (lives for the process, survives scene loads). The
  /// value it holds now is the one TypeRegistry::resetClassValues() restores.
  template <class T, class... O>
  ClassBuilder& classValue(const char* name, T* p, O... options) {
    FieldInfo f;
    f.name = name;
    f.type = ValueConv<T>::desc();
    f.isStatic = true;
    f.get = [p](Component*) { return ValueConv<T>::to(*p); };
    f.set = [p](Component*, const Value& v) { *p = ValueConv<T>::from(v); };
    f.resetToInitial = [p, initial = *p] { *p = initial; };
    return add(std::move(f), options...);
  }

  /// A class-wide property with accessor functions; `set` may be null.
  template <class T, class... O>
  ClassBuilder& classProperty(const char* name, T (*get)(), void (*set)(T), O... options) {
    FieldInfo f;
    f.name = name;
    f.type = ValueConv<Bare<T>>::desc();
    f.isStatic = true;
    f.get = [get](Component*) { return ValueConv<Bare<T>>::to(get()); };
    if (set) f.set = [set](Component*, const Value& v) { set(ValueConv<Bare<T>>::from(v)); };
    return add(std::move(f), options...);
  }

  /// An instance property with accessor member functions; `set` may be null.
  template <class G, class S = void (C::*)(G), class... O>
  ClassBuilder& property(const char* name, G (C::*get)() const, S set = nullptr, O... options) {
    FieldInfo f;
    f.name = name;
    f.type = ValueConv<Bare<G>>::desc();
    f.get = [get](Component* c) { return ValueConv<Bare<G>>::to((static_cast<C*>(c)->*get)()); };
    if constexpr (!std::is_null_pointer_v<S>) {
      if (set) {
        f.set = [set](Component* c, const Value& v) {
          (static_cast<C*>(c)->*set)(ValueConv<Bare<G>>::from(v));
        };
      }
    }
    return add(std::move(f), options...);
  }

  template <class R, class... A>
  ClassBuilder& method(const char* name, R (C::*fn)(A...)) {
    MethodInfo m = makeMethod<R, A...>(name);
    m.invoke = [fn](Component* c, const ValueList& args) -> Value {
      return call<R, A...>(args, [&](auto&&... a) { return (static_cast<C*>(c)->*fn)(a...); });
    };
    t_.methods.push_back(std::move(m));
    return *this;
  }

  template <class R, class... A>
  ClassBuilder& method(const char* name, R (C::*fn)(A...) const) {
    MethodInfo m = makeMethod<R, A...>(name);
    m.invoke = [fn](Component* c, const ValueList& args) -> Value {
      return call<R, A...>(args, [&](auto&&... a) { return (static_cast<C*>(c)->*fn)(a...); });
    };
    t_.methods.push_back(std::move(m));
    return *this;
  }

  template <class R, class... A>
  ClassBuilder& classMethod(const char* name, R (*fn)(A...)) {
    MethodInfo m = makeMethod<R, A...>(name);
    m.isStatic = true;
    m.invoke = [fn](Component*, const ValueList& args) -> Value {
      return call<R, A...>(args, [&](auto&&... a) { return fn(a...); });
    };
    t_.methods.push_back(std::move(m));
    return *this;
  }

 private:
  template <class... O>
  ClassBuilder& add(FieldInfo f, O... options) {
    (applyFieldOption(f, options), ...);
    t_.fields.push_back(std::move(f));
    return *this;
  }

  template <class R, class... A>
  static MethodInfo makeMethod(const char* name) {
    MethodInfo m;
    m.name = name;
    (m.params.push_back(ValueConv<Bare<A>>::desc()), ...);
    if constexpr (!std::is_void_v<R>) m.result = ValueConv<Bare<R>>::desc();
    return m;
  }

  template <class R, class... A, class F>
  static Value call(const ValueList& args, F&& f) {
    if (args.size() != sizeof...(A)) {
      throw ReflectionError("expected " + std::to_string(sizeof...(A)) + " argument(s), got " +
                            std::to_string(args.size()));
    }
    return callIndexed<R, A...>(args, f, std::index_sequence_for<A...>{});
  }

  template <class R, class... A, class F, size_t... I>
  static Value callIndexed(const ValueList& args, F& f, std::index_sequence<I...>) {
    if constexpr (std::is_void_v<R>) {
      f(ValueConv<Bare<A>>::from(args[I])...);
      return Value();
    } else {
      return ValueConv<Bare<R>>::to(f(ValueConv<Bare<A>>::from(args[I])...));
    }
  }

  TypeInfo& t_;
};

/// Registers a static class (class-wide values and operations only).
template <class C>
TypeInfo& registerStaticClass(const char* name, void (*reflect)(ClassBuilder<C>&)) {
  TypeInfo& t = TypeRegistry::instance().add(name);
  ClassBuilder<C> b(t);
  reflect(b);
  return t;
}

/// Registers component class C (with a factory) under `name`.
template <class C>
TypeInfo& registerComponent(const char* name, const TypeInfo* base) {
  TypeInfo& t = TypeRegistry::instance().add(name);
  t.base = base;
  if constexpr (!std::is_abstract_v<C>) t.factory = [] { return std::make_unique<C>(); };
  return t;
}

// ---- asset kinds ---------------------------------------------------------------

/// Describes an asset kind: its authored fields, the assets made inside its
/// entries and the checks an entry must pass.
template <class A>
class AssetBuilder {
 public:
  explicit AssetBuilder(TypeInfo& t) : t_(t) {}

  template <class T, class... O>
  AssetBuilder& field(const char* name, T A::*member, O... options) {
    FieldInfo f;
    f.name = name;
    f.type = ValueConv<T>::desc();
    f.readAsset = [member](const Asset* a) { return ValueConv<T>::to(static_cast<const A*>(a)->*member); };
    f.writeAsset = [member](Asset* a, const Value& v) {
      static_cast<A*>(a)->*member = ValueConv<T>::from(v);
    };
    (applyFieldOption(f, options), ...);
    t_.fields.push_back(std::move(f));
    return *this;
  }

  /// A field with accessor functions (a link held as a plain pointer).
  template <class... O>
  AssetBuilder& property(const char* name, TypeDesc type, Value (*read)(const A&),
                         void (*write)(A&, const Value&), O... options) {
    FieldInfo f;
    f.name = name;
    f.type = std::move(type);
    f.readAsset = [read](const Asset* a) { return read(*static_cast<const A*>(a)); };
    f.writeAsset = [write](Asset* a, const Value& v) { write(*static_cast<A*>(a), v); };
    (applyFieldOption(f, options), ...);
    t_.fields.push_back(std::move(f));
    return *this;
  }

  AssetBuilder& nested(const char* key, const char* kind, const char* valueField, const char* parentField) {
    t_.nested.push_back({key, kind, valueField, parentField});
    return *this;
  }

  AssetBuilder& check(std::string (*fn)(const A&)) {
    t_.check = [fn](const Asset& a) { return fn(static_cast<const A&>(a)); };
    return *this;
  }

 private:
  TypeInfo& t_;
};

/// Registers asset kind A under `name`, its entries read from assets/`file`
/// ("" when made inside another kind's entries). Once per process.
template <class A>
const TypeInfo& registerAssetKind(const char* name, const char* file, void (*reflect)(AssetBuilder<A>&)) {
  TypeInfo& t = TypeRegistry::instance().add(name);
  if (!t.assetKind) {
    t.assetKind = A::kKind;
    t.assetFile = file;
    t.makeAsset = [] { return std::make_shared<A>(); };
    AssetBuilder<A> b(t);
    reflect(b);
  }
  return t;
}

/// Reads the named field (own or inherited) of a component as a Value.
Value getField(Component* c, const std::string& field);
void setField(Component* c, const std::string& field, const Value& v);
/// Calls an operation by name; throws ReflectionError if it does not exist.
Value callMethod(Component* c, const std::string& method, const ValueList& args);

}  // namespace qv

// Declares the reflection hooks of a component class. Place in the class body.
#define QV_COMPONENT(Class)                                 \
 public:                                                    \
  static const ::qv::TypeInfo& staticType();                \
  const ::qv::TypeInfo& type() const override {             \
    return staticType();                                    \
  }                                                         \
  std::unique_ptr<::qv::Component> clone() const override { \
    return std::make_unique<Class>(*this);                  \
  }                                                         \
  static void reflect(::qv::ClassBuilder<Class>& r);        \
                                                            \
 private:

// Defines staticType() for a component class; its reflect() runs once on first use.
#define QV_DEFINE_COMPONENT(Class, BaseClass)                                                  \
  const ::qv::TypeInfo& Class::staticType() {                                                  \
    static const ::qv::TypeInfo* t = [] {                                                      \
      ::qv::TypeInfo& info = ::qv::registerComponent<Class>(#Class, &BaseClass::staticType()); \
      ::qv::ClassBuilder<Class> b(info);                                                       \
      Class::reflect(b);                                                                       \
      return &info;                                                                            \
    }();                                                                                       \
    return *t;                                                                                 \
  }
