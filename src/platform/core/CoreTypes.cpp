/*
 * Registers the component base type through staticType, whose initialiser runs once.
 */
#include "platform/core/CoreTypes.h"

#include "platform/core/Component.h"

namespace qv::core {

void registerTypes() {
  Component::staticType();
}

}  // namespace qv::core
