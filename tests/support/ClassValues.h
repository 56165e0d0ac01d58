// Every class-wide value back to where the game starts it, before each test.
#pragma once

#include "app/GameTypes.h"
#include "platform/core/Reflection.h"

namespace qv {

/// One walk of the registry instead of a hand-kept list per fixture: a value
/// added to any class is reset too, so no test can leak one into the next.
inline void resetClassWideValues() {
  // Registration records each value's initial value, so every class must be
  // registered before any test changes one; registering twice does nothing.
  registerGameTypes();
  TypeRegistry::instance().resetClassValues();
}

}  // namespace qv
