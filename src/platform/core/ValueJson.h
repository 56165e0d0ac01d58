// Values as JSON, both ways: the one grammar that content files, the driver's
// scripts and the analytics file share.
//
// Writing (toJson): vectors and colours are arrays, an object is
// {"object": NAME}, none is null.
//
// Reading (fromJson), by the declared type of the field or argument:
//   boolean   true | false
//   integer   a whole JSON number of 32 bits
//   number    any JSON number within the float range
//   text      a JSON string
//   vector    [x, y] or [x, y, z] (z is 0 when left out)
//   rotation  [x, y, z] Euler angles in degrees
//   colour    [r, g, b] or [r, g, b, a] (a is 1), or "#RRGGBB" / "#RRGGBBAA"
//   list      [ELEMENT, ...]
//   map       {NAME: ELEMENT, ...}
//   choice    one of the names the field declares ("rect", "circle", ...)
//   object, component, template, asset: null for none, else a name that the
//     reader resolves its own way (ValueNames): content by the file's ids,
//     template paths and asset names; the driver by "@NAME" of a live object.
//   {"shared": NAME} in place of any value, where the reader keeps shared
//     values (content's assets/values.json).
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "platform/core/Reflection.h"
#include "platform/core/Value.h"

namespace qv {

nlohmann::json toJson(const Value& v);

/// A JSON value that does not fit the type it is read as. `place` says where
/// inside the value ("[2]", ": arg"), "" for the whole of it; `problem` says
/// what is wrong ("expected a number, got \"x\""). Each reader adds its own
/// context (content: the file and place; the driver: the command).
struct ValueError : ReflectionError {
  ValueError(std::string place, std::string problem);
  std::string place;
  std::string problem;
};

/// How a reader of values resolves the names a value holds. The defaults
/// refuse: a reader overrides what it can name.
class ValueNames {
 public:
  virtual ~ValueNames() = default;
  /// An object or component reference (`type` says which); not null.
  virtual Value object(const nlohmann::json& j, const TypeDesc& type);
  virtual Value templatePath(const std::string& path);
  virtual Value asset(const char* kind, const std::string& name);
  /// A UI handler {"target", "method", "arg"?, ...}.
  virtual Value handler(const nlohmann::json& j, const TypeDesc& type);
  /// The JSON of a shared value, or null when there is none by that name.
  virtual const nlohmann::json* shared(const std::string& name);
  /// Whether {"shared": NAME} means a shared value here.
  virtual bool hasShared() const { return false; }
};

/// Reads `j` as a value of `type`; throws ValueError.
Value fromJson(const nlohmann::json& j, const TypeDesc& type, ValueNames& names);

/// The pieces of the grammar on their own, for readers of fixed-shape JSON
/// (an object's position, an animation key); each throws ValueError.
float floatFromJson(const nlohmann::json& j);
int32_t intFromJson(const nlohmann::json& j);
/// [x, y, z]; [x, y] too when `allowTwo`.
Vec3 vecFromJson(const nlohmann::json& j, bool allowTwo = false);
Color colorFromJson(const nlohmann::json& j);
/// A colour by name ("red", "green", "orange", ...) or "#RRGGBB" / "#RRGGBBAA".
bool colorFromText(const std::string& text, Color* out);

/// A JSON value cut to a readable length for a message (bytes that are not
/// UTF-8, which a script may hold, shown as U+FFFD).
std::string showJson(const nlohmann::json& j);

}  // namespace qv
