// Values as JSON, the way the driver and the analytics file write them:
// vectors and colours are arrays, an object is {"object": NAME}, none is null.
#pragma once

#include <nlohmann/json.hpp>

#include "platform/core/Value.h"

namespace qv {

nlohmann::json toJson(const Value& v);

}  // namespace qv
