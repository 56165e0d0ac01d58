/*
 * Converts what a Value holds to a plain C++ type. Each reader tests the held type before calling
 * as<>(), because std::get throws std::bad_variant_access on a mismatch, and raises
 * ReflectionError for the types it does not convert.
 */
#include "platform/core/Value.h"

#include <sstream>

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Reflection.h"

namespace qv {

bool Value::toBool() const {
  if (is<bool>()) return as<bool>();
  if (is<int32_t>()) return as<int32_t>() != 0;
  if (is<float>()) return as<float>() != 0;
  if (isNull()) return false;
  throw ReflectionError("expected a boolean");
}

int32_t Value::toInt() const {
  if (is<int32_t>()) return as<int32_t>();
  if (is<bool>()) return as<bool>() ? 1 : 0;
  if (is<float>()) {
    float f = as<float>();
    // The float must survive the trip to int32_t and back: 3.0 reads as 3, while 3.5 comes back as
    // 3.0 and throws.
    if (f != static_cast<float>(static_cast<int32_t>(f))) throw ReflectionError("expected an integer");
    return static_cast<int32_t>(f);
  }
  throw ReflectionError("expected an integer");
}

float Value::toFloat() const {
  if (is<float>()) return as<float>();
  if (is<int32_t>()) return static_cast<float>(as<int32_t>());
  throw ReflectionError("expected a number");
}

std::string Value::toString() const {
  if (is<std::string>()) return as<std::string>();
  if (isNull()) return "";
  throw ReflectionError("expected a text");
}

}  // namespace qv
