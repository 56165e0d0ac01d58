#pragma once

#include <string>

#include "platform/core/GameObject.h"

namespace qv {

/// Checks an authored level: a start point as child 0 and a finish trigger.
/// Returns "" or what is wrong, naming the object.
std::string validateLevelTemplate(const GameObject& root);

}  // namespace qv
