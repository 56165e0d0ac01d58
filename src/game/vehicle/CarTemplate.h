// What every car template must carry for the drive train to work.
#pragma once

#include <string>

#include "platform/core/GameObject.h"

namespace qv {

/// "" when the template is a drivable car, else what is missing.
std::string validateCarTemplate(const GameObject& root);

}  // namespace qv
