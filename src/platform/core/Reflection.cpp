/*
 * Looks up fields and operations by name and guards the values written to them. Registration fills
 * TypeInfo records in one process-wide registry; getField, setField and callMethod then search a
 * component's type and its bases. A write passes the range check before the stored setter converts
 * the value and stores it. Failures surface as ReflectionError.
 */
#include "platform/core/Reflection.h"

#include <cstdio>

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"

namespace qv {

std::string TypeDesc::describe() const {
  switch (kind) {
    case Kind::Void:
      return "nothing";
    case Kind::Bool:
      return "boolean";
    case Kind::Int:
      return "integer";
    case Kind::Float:
      return "number";
    case Kind::String:
      return "text";
    case Kind::Vec3:
      return "vector [x, y, z]";
    case Kind::Quat:
      return "rotation";
    case Kind::Color:
      return "colour [r, g, b, a]";
    case Kind::Object:
      return "object reference";
    case Kind::Component:
      return (componentType ? componentType().name : std::string("component")) + " reference";
    case Kind::Template:
      return "template path";
    case Kind::Asset:
      return std::string(assetKind ? assetKind : "asset") + " name";
    case Kind::List:
      return "list of " + (element ? element->describe() : std::string("values"));
    case Kind::Handler:
      return "handler {target, method, arg}";
    case Kind::Map:
      return "map of names to " + (element ? element->describe() : std::string("values"));
    case Kind::Choice: {
      std::string names;
      size_t n = choices ? choices->size() : 0;
      // The first name gets no separator and the last gets "or": A, B, C becomes "A, B or C", and
      // a single name stands alone.
      for (size_t i = 0; i < n; ++i) names += (i == 0 ? "" : i + 1 == n ? " or " : ", ") + (*choices)[i];
      return "one of " + names;
    }
  }
  return "value";
}

namespace {

/// A bound as the driver and the messages print it: 0.5, 100, -1.
std::string number(double d) {
  // %g keeps six significant digits, so 0.1234567 prints as 0.123457; only messages are rounded,
  // not the comparisons.
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", d);
  return buf;
}

/// The numbers a value holds, for the range check: a number, each part of a
/// vector or colour, each number of a list (and of a map's values). Other kinds hold none.
void numbersOf(const Value& v, std::vector<double>& out) {
  if (v.is<float>()) {
    out.push_back(v.as<float>());
  } else if (v.is<int32_t>()) {
    out.push_back(v.as<int32_t>());
  } else if (v.is<Vec3>()) {
    Vec3 p = v.as<Vec3>();
    out.insert(out.end(), {p.x, p.y, p.z});
  } else if (v.is<Color>()) {
    Color c = v.as<Color>();
    out.insert(out.end(), {c.r, c.g, c.b, c.a});
  } else if (v.is<ValueList>()) {
    // Recursion also covers maps, which arrive as lists of [name, value] pairs: the name adds
    // nothing and the value adds its numbers.
    for (const Value& e : v.as<ValueList>()) numbersOf(e, out);
  }
}

}  // namespace

std::string FieldInfo::rangeProblem(const Value& v) const {
  // A field without bounds accepts everything here, NaN included.
  if (!min && !max) return "";
  std::vector<double> numbers;
  numbersOf(v, numbers);
  std::string u = unit.empty() ? "" : " " + unit;
  for (double d : numbers) {
    // NaN fails both comparisons and would pass a plain "below min" test.
    if (d != d) return "not a number where " + describeRange() + " is allowed";
    // Tested before the plain minimum, which lets the bound itself through. With above(0) in
    // metres, 0 gives "0 m is not above 0 m", while min(0) accepts it.
    if (min && minExclusive && d <= *min) return number(d) + u + " is not above " + number(*min) + u;
    if (min && d < *min) return number(d) + u + " is below the least allowed, " + number(*min) + u;
    if (max && d > *max) return number(d) + u + " is above the most allowed, " + number(*max) + u;
  }
  return "";
}

void FieldInfo::assign(Component* c, const Value& v) const {
  if (!set) throw ReflectionError(name + " is read-only");
  // The check comes before the write, so a refused value leaves the field as it was.
  if (std::string problem = rangeProblem(v); !problem.empty()) throw ReflectionError(problem);
  set(c, v);
}

void FieldInfo::assignAsset(Asset* a, const Value& v) const {
  if (!writeAsset) throw ReflectionError(name + " is read-only");
  if (std::string problem = rangeProblem(v); !problem.empty()) throw ReflectionError(problem);
  writeAsset(a, v);
}

std::string FieldInfo::describeRange() const {
  std::string u = unit.empty() ? "" : " " + unit;
  // The unit follows the numbers: 0 to 1 in metres reads "0 to 1 m", or "0 (not included) to 1 m"
  // with an exclusive minimum.
  if (min && max) return number(*min) + (minExclusive ? " (not included)" : "") + " to " + number(*max) + u;
  if (min && minExclusive) return "above " + number(*min) + u;
  if (min) return "at least " + number(*min) + u;
  if (max) return "at most " + number(*max) + u;
  return unit;
}

const FieldInfo* TypeInfo::field(const std::string& n) const {
  // Searches the class itself before its bases, so a derived field hides an inherited one of the
  // same name.
  for (const TypeInfo* t = this; t; t = t->base)
    for (const FieldInfo& f : t->fields)
      if (f.name == n) return &f;
  return nullptr;
}

const MethodInfo* TypeInfo::method(const std::string& n) const {
  for (const TypeInfo* t = this; t; t = t->base)
    for (const MethodInfo& m : t->methods)
      if (m.name == n) return &m;
  return nullptr;
}

bool TypeInfo::isA(const TypeInfo& other) const {
  // Compares addresses, which works because the registry keeps one record per name; a type counts
  // as its own kind.
  for (const TypeInfo* t = this; t; t = t->base)
    if (t == &other) return true;
  return false;
}

TypeRegistry& TypeRegistry::instance() {
  static TypeRegistry r;
  return r;
}

TypeInfo& TypeRegistry::add(const std::string& name) {
  // A known name returns its existing record. Records are held by pointer, so the references and
  // base links handed out stay valid as the map grows.
  auto& slot = types_[name];
  if (!slot) {
    slot = std::make_unique<TypeInfo>();
    slot->name = name;
  }
  return *slot;
}

const TypeInfo* TypeRegistry::find(const std::string& name) const {
  auto it = types_.find(name);
  return it == types_.end() ? nullptr : it->second.get();
}

std::vector<const TypeInfo*> TypeRegistry::all() const {
  std::vector<const TypeInfo*> out;
  for (auto& [k, v] : types_) out.push_back(v.get());
  return out;
}

void TypeRegistry::resetClassValues() const {
  for (const auto& [name, type] : types_)
    for (const FieldInfo& f : type->fields)
      if (f.resetToInitial) f.resetToInitial();
}

Value requireKind(const Value& v, Kind k, const char* what) {
  bool ok = false;
  switch (k) {
    case Kind::Vec3:
      ok = v.is<Vec3>();
      break;
    case Kind::Quat:
      // A rotation may also be given as a vector of Euler angles, converted below so that callers
      // can read the result as a Quat.
      ok = v.is<Quat>() || v.is<Vec3>();
      break;
    case Kind::Color:
      ok = v.is<Color>();
      break;
    case Kind::Template:
      ok = v.is<TemplateRef>();
      break;
    case Kind::Asset:
      ok = v.is<std::shared_ptr<Asset>>();
      break;
    case Kind::List:
      ok = v.is<ValueList>();
      break;
    // Other kinds pass unchecked.
    default:
      ok = true;
  }
  if (!ok) throw ReflectionError(std::string("expected a ") + what);
  if (k == Kind::Quat && v.is<Vec3>()) return Value(Quat::euler(v.as<Vec3>()));
  return v;
}

Ref<GameObject> ValueConv<Ref<GameObject>>::from(const Value& v) {
  if (v.isNull()) return {};
  if (v.is<Ref<GameObject>>()) return v.as<Ref<GameObject>>();
  if (v.is<Ref<Component>>()) {
    Component* c = v.as<Ref<Component>>().get();
    // A component stands for the object it sits on; a dead one gives an empty reference.
    return Ref<GameObject>(c ? c->gameObject() : nullptr);
  }
  throw ReflectionError("expected an object reference");
}

Ref<Component> componentFromValue(const Value& v, const TypeInfo& required) {
  if (v.isNull()) return {};
  Component* c = nullptr;
  if (v.is<Ref<Component>>()) {
    c = v.as<Ref<Component>>().get();
    // A component of another type leads to one of the required type on the same object; if there
    // is none, the result is empty rather than an error.
    if (c && !c->type().isA(required)) c = c->gameObject()->getComponent(required);
  } else if (v.is<Ref<GameObject>>()) {
    GameObject* o = v.as<Ref<GameObject>>().get();
    // A destroyed object reads as null and gives an empty reference, whereas a live one lacking
    // the component is an error.
    if (o) {
      c = o->getComponent(required);
      if (!c) throw ReflectionError("object '" + o->name + "' has no " + required.name);
    }
  } else {
    throw ReflectionError("expected a " + required.name + " reference");
  }
  return Ref<Component>(c);
}

Value getField(Component* c, const std::string& field) {
  const FieldInfo* f = c->type().field(field);
  if (!f) throw ReflectionError(c->type().name + " has no field '" + field + "'");
  return f->get(c);
}

void setField(Component* c, const std::string& field, const Value& v) {
  const FieldInfo* f = c->type().field(field);
  if (!f) throw ReflectionError(c->type().name + " has no field '" + field + "'");
  // Checked here as well as in assign() so that the message names the class too.
  if (!f->set) throw ReflectionError(c->type().name + "." + field + " is read-only");
  f->assign(c, v);
}

Value callMethod(Component* c, const std::string& method, const ValueList& args) {
  const MethodInfo* m = c->type().method(method);
  if (!m) throw ReflectionError(c->type().name + " has no operation '" + method + "'");
  // The stored call checks the argument count and converts each argument, throwing on a mismatch;
  // a void operation returns an empty Value.
  return m->invoke(c, args);
}

}  // namespace qv
