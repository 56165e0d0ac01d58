#include "game/levelrun/LevelRunTypes.h"

#include "game/levelrun/GameManager.h"

namespace qv::levelrun {

void registerTypes() {
  GameManager::staticType();
}

}  // namespace qv::levelrun
