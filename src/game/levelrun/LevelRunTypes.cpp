/*
 * Enters the level run's types in the type registry by calling staticType() on each.
 */
#include "game/levelrun/LevelRunTypes.h"

#include "game/levelrun/ChanceIcons.h"
#include "game/levelrun/GameManager.h"
#include "game/levelrun/HudHint.h"

namespace qv::levelrun {

void registerTypes() {
  GameManager::staticType();
  ChanceIcons::staticType();
  HudHint::staticType();
}

}  // namespace qv::levelrun
