/*
 * Turns Values into JSON by the type they hold, and JSON into Values by the type a TypeDesc
 * declares. Reading recurses through lists, maps and shared values, and leaves names of objects,
 * templates, assets and handlers to the ValueNames passed in. A mismatch starts as a ValueError
 * with an empty place; each enclosing level catches it, puts its own step in front and throws
 * again, so the outermost caller receives the full path to the bad value.
 */
#include "platform/core/ValueJson.h"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"

namespace qv {

namespace {
/// Floats print with the digits a float holds (0.1f reads 0.1, not 0.100000001).
double shortest(float f) {
  // JSON numbers are stored as doubles, so a directly widened float would show its binary
  // rounding. Printing seven significant digits and parsing them back gives the double nearest to
  // the short decimal.
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.7g", static_cast<double>(f));
  return std::strtod(buf, nullptr);
}
}  // namespace

// References are written by name or path, and one whose target get() returns as null is written as
// null. A map read by fromJson is held as a list of [name, value] pairs, so it is written as an
// array of pairs.
nlohmann::json toJson(const Value& v) {
  using nlohmann::json;
  if (v.isNull()) return nullptr;
  if (v.is<bool>()) return v.as<bool>();
  if (v.is<int32_t>()) return v.as<int32_t>();
  if (v.is<float>()) return shortest(v.as<float>());
  if (v.is<std::string>()) return v.as<std::string>();
  if (v.is<Vec3>()) {
    Vec3 p = v.as<Vec3>();
    return json::array({shortest(p.x), shortest(p.y), shortest(p.z)});
  }
  if (v.is<Quat>()) {
    // Written as Euler angles because fromJson builds a rotation from the same three numbers
    // through Quat::euler.
    Vec3 e = v.as<Quat>().eulerAngles();
    return json::array({shortest(e.x), shortest(e.y), shortest(e.z)});
  }
  if (v.is<Color>()) {
    Color c = v.as<Color>();
    return json::array({shortest(c.r), shortest(c.g), shortest(c.b), shortest(c.a)});
  }
  if (v.is<Ref<GameObject>>()) {
    GameObject* o = v.as<Ref<GameObject>>().get();
    // The double braces matter: nlohmann turns a list of pairs that each begin with a string into
    // an object, not an array.
    return o ? json{{"object", o->name}} : json(nullptr);
  }
  if (v.is<Ref<Component>>()) {
    Component* c = v.as<Ref<Component>>().get();
    return c ? json{{"object", c->name()}, {"component", c->type().name}} : json(nullptr);
  }
  if (v.is<TemplateRef>()) {
    const TemplateRef& t = v.as<TemplateRef>();
    return t ? json{{"template", t.path}} : json(nullptr);
  }
  if (v.is<std::shared_ptr<Asset>>()) {
    const auto& a = v.as<std::shared_ptr<Asset>>();
    return a ? json{{a->assetKind(), a->name}} : json(nullptr);
  }
  if (v.is<ValueList>()) {
    // Starting from an explicit array keeps an empty list as []; a default json would stay null.
    json arr = json::array();
    for (const Value& e : v.as<ValueList>()) arr.push_back(toJson(e));
    return arr;
  }
  return nullptr;
}

// ---- reading ------------------------------------------------------------------

ValueError::ValueError(std::string where, std::string what)
    : ReflectionError(where.empty() ? what : where + ": " + what),
      place(std::move(where)),
      problem(std::move(what)) {}

std::string showJson(const nlohmann::json& j) {
  // The replace handler is needed because dump() throws on invalid UTF-8 by default, and that
  // exception would displace the error this text is meant to describe.
  std::string s = j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return s.size() > 60 ? s.substr(0, 57) + "..." : s;
}

// Returns false and leaves *out untouched when the text is neither a known name nor a well-formed
// hex colour. Names match exactly, including case.
bool colorFromText(const std::string& n, Color* out) {
  static const std::map<std::string, Color> named = {
      {"red", {1, 0, 0, 1}},           {"green", {0, 0.5f, 0, 1}},      {"blue", {0, 0, 1, 1}},
      {"white", {1, 1, 1, 1}},         {"black", {0, 0, 0, 1}},         {"yellow", {1, 0.92f, 0.016f, 1}},
      {"orange", {1, 0.647f, 0, 1}},   {"cyan", {0, 1, 1, 1}},          {"magenta", {1, 0, 1, 1}},
      {"grey", {0.5f, 0.5f, 0.5f, 1}}, {"gray", {0.5f, 0.5f, 0.5f, 1}}, {"lime", {0, 1, 0, 1}},
  };
  auto it = named.find(n);
  if (it != named.end()) {
    *out = it->second;
    return true;
  }
  if (!n.empty() && n[0] == '#' && (n.size() == 7 || n.size() == 9)) {
    // Every digit is checked first because strtol stops at a bad character without reporting it,
    // so "#12G400" would otherwise give a wrong colour. The cast keeps bytes above 127 from
    // reaching isxdigit as negative values.
    for (size_t i = 1; i < n.size(); ++i)
      if (!std::isxdigit(static_cast<unsigned char>(n[i]))) return false;
    // Reads the two hex digits at i as 0 to 1: "#FF8000" gives 255/255 = 1, 128/255 = about 0.502,
    // and 0, with alpha 1.
    auto ch = [&](size_t i) { return std::strtol(n.substr(i, 2).c_str(), nullptr, 16) / 255.0f; };
    *out = {ch(1), ch(3), ch(5), n.size() == 9 ? ch(7) : 1.0f};
    return true;
  }
  return false;
}

namespace {

// True for an empty array too, so callers check the type and size first.
bool allNumbers(const nlohmann::json& j) {
  return std::all_of(j.begin(), j.end(), [](const nlohmann::json& e) { return e.is_number(); });
}

// The place stays empty here because only the enclosing levels know where j sits.
ValueError expected(const std::string& what, const nlohmann::json& j) {
  return ValueError("", "expected " + what + ", got " + showJson(j));
}

}  // namespace

float floatFromJson(const nlohmann::json& j) {
  if (!j.is_number()) throw expected("a number", j);
  double d = j.get<double>();
  // Beyond the float range is an error, not infinity.
  if (!(std::fabs(d) <= FLT_MAX)) throw ValueError("", showJson(j) + " is beyond the range of a float");
  return static_cast<float>(d);
}

int32_t intFromJson(const nlohmann::json& j) {
  // Unsigned numbers are compared as uint64_t because a huge one would wrap in int64_t:
  // 18446744073709551615 would turn into -1 and pass. A number written as 1.0 is stored as a float
  // and is refused.
  bool fits = j.is_number_unsigned()
                  ? j.get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int32_t>::max())
                  : j.is_number_integer() && j.get<int64_t>() >= std::numeric_limits<int32_t>::min() &&
                        j.get<int64_t>() <= std::numeric_limits<int32_t>::max();
  if (!fits) throw expected("an integer from -2147483648 to 2147483647", j);
  return static_cast<int32_t>(j.get<int64_t>());
}

Vec3 vecFromJson(const nlohmann::json& j, bool allowTwo) {
  if (!j.is_array() || j.size() < (allowTwo ? 2u : 3u) || j.size() > 3 || !allNumbers(j))
    throw expected("[x, y, z] numbers", j);
  return {floatFromJson(j[0]), floatFromJson(j[1]), j.size() > 2 ? floatFromJson(j[2]) : 0.0f};
}

Color colorFromJson(const nlohmann::json& j) {
  // An unknown name or bad hex text falls through to the shared error at the end, as does an array
  // of the wrong shape. Channels are not clamped to 0..1.
  if (j.is_string()) {
    Color c;
    if (colorFromText(j.get<std::string>(), &c)) return c;
  } else if (j.is_array() && (j.size() == 3 || j.size() == 4) && allNumbers(j)) {
    return {floatFromJson(j[0]), floatFromJson(j[1]), floatFromJson(j[2]),
            j.size() == 4 ? floatFromJson(j[3]) : 1.0f};
  }
  throw expected("a colour [r, g, b, a] or \"#RRGGBB\"", j);
}

Value ValueNames::object(const nlohmann::json& j, const TypeDesc& type) {
  throw expected("a " + type.describe(), j);
}

Value ValueNames::templatePath(const std::string& path) {
  throw ValueError("", "no template \"" + path + "\" can be named here");
}

Value ValueNames::asset(const char* kind, const std::string& name) {
  throw ValueError("", std::string("no ") + kind + " \"" + name + "\" can be named here");
}

Value ValueNames::handler(const nlohmann::json& j, const TypeDesc&) {
  throw expected("a value (handlers are authored in content only)", j);
}

// fromJson asks for this only when hasShared() is true, and reads through the returned pointer,
// which must stay valid until that read ends.
const nlohmann::json* ValueNames::shared(const std::string&) {
  return nullptr;
}

Value fromJson(const nlohmann::json& j, const TypeDesc& type, ValueNames& names) {
  // Handlers are left out so that their JSON reaches names.handler whole, even with a "shared" key
  // in it.
  if (names.hasShared() && j.is_object() && j.contains("shared") && type.kind != Kind::Handler) {
    // A value written once (a palette, a size many objects share), read as
    // this field's type.
    if (j.size() != 1 || !j["shared"].is_string()) throw expected("{\"shared\": NAME}", j);
    std::string name = j["shared"].get<std::string>();
    const nlohmann::json* value = names.shared(name);
    if (!value) {
      std::string shown = name.size() > 60 ? name.substr(0, 57) + "..." : name;
      throw ValueError("", "no shared value named \"" + shown + "\" in assets/values.json");
    }
    try {
      return fromJson(*value, type, names);
    } catch (const ValueError& e) {
      // The shared name goes before the inner place: if item 1 of the shared list "sizes" is bad,
      // the place becomes ` (shared "sizes")[1]`.
      throw ValueError(" (shared \"" + name + "\")" + e.place, e.problem);
    }
  }
  switch (type.kind) {
    case Kind::Bool:
      if (!j.is_boolean()) throw expected("true or false", j);
      return Value(j.get<bool>());
    case Kind::Int:
      if (!j.is_number_integer()) throw expected("an integer", j);
      return Value(intFromJson(j));
    case Kind::Float:
      return Value(floatFromJson(j));
    case Kind::String:
      if (!j.is_string()) throw expected("a text", j);
      return Value(j.get<std::string>());
    case Kind::Vec3:
      return Value(vecFromJson(j, true));
    case Kind::Quat:
      return Value(Quat::euler(vecFromJson(j)));
    case Kind::Color:
      return Value(colorFromJson(j));
    case Kind::Object:
    case Kind::Component:
      if (j.is_null()) return Value();
      return names.object(j, type);
    case Kind::Template:
      // Null still gives a TemplateRef, an empty one, so as<TemplateRef>() works on the result;
      // for objects, components and assets null gives a null Value.
      if (j.is_null()) return Value(TemplateRef{});
      if (!j.is_string()) throw expected("a template path", j);
      return names.templatePath(j.get<std::string>());
    case Kind::Asset: {
      const char* kind = type.assetKind ? type.assetKind : "asset";
      if (j.is_null()) return Value();
      if (!j.is_string()) throw expected(std::string("a ") + kind + " name", j);
      return names.asset(kind, j.get<std::string>());
    }
    case Kind::List: {
      if (!j.is_array()) throw expected("a list", j);
      ValueList l;
      l.reserve(j.size());
      for (size_t i = 0; i < j.size(); ++i) {
        try {
          l.push_back(fromJson(j[i], *type.element, names));
        } catch (const ValueError& e) {
          // Each level prepends its index: reading [[1, 2], [3, "x"]] as lists of integers fails
          // with place "", then "[1]", then "[1][1]".
          throw ValueError("[" + std::to_string(i) + "]" + e.place, e.problem);
        }
      }
      return Value(std::move(l));
    }
    case Kind::Map: {
      if (!j.is_object()) throw expected("{NAME: " + type.element->describe() + ", ...}", j);
      ValueList l;
      l.reserve(j.size());
      // nlohmann::json keeps keys sorted, so entries come in name order, not file order: {"b": 1,
      // "a": 2} becomes the pairs ["a", 2], ["b", 1].
      for (const auto& [name, e] : j.items()) {
        try {
          l.push_back(Value(ValueList{Value(name), fromJson(e, *type.element, names)}));
        } catch (const ValueError& err) {
          throw ValueError("." + name + err.place, err.problem);
        }
      }
      return Value(std::move(l));
    }
    case Kind::Choice: {
      const auto& names_ = *type.choices;
      if (j.is_string()) {
        auto it = std::find(names_.begin(), names_.end(), j.get<std::string>());
        // The Value holds the name's position among the declared choices: with "rect" and "circle"
        // declared, "circle" gives 1. Reordering the choices therefore changes what is stored.
        if (it != names_.end()) return Value(static_cast<int32_t>(it - names_.begin()));
      }
      // Joins the names for the message: three choices read "a, b or c". Testing i == 0 first
      // keeps a single choice free of " or ".
      std::string list;
      for (size_t i = 0; i < names_.size(); ++i)
        list += (i == 0 ? "" : i + 1 == names_.size() ? " or " : ", ") + names_[i];
      throw expected(list, j);
    }
    case Kind::Handler:
      return names.handler(j, type);
    case Kind::Void:
      break;
  }
  throw expected("a value", j);
}

}  // namespace qv
