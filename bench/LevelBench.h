// The set-up the level benchmarks share: the shipped content's driving scene
// loaded headless, as the game would run it, and every level of both modes.
#pragma once

#include <memory>

#include "app/Game.h"
#include "game/levelrun/GameManager.h"
#include "platform/services/Log.h"

namespace qv::bench {

class DrivingScene {
 public:
  DrivingScene() : game_(options(), quietServices()) {
    Runtime& rt = game_.runtime();
    rt.loadSceneNow(rt.sceneIndex("GamePlay"));
    rt.runPendingStarts();
    levels1_ = static_cast<int>(GameManager::_instance->Levels.size());
    levels2_ = static_cast<int>(GameManager::_instance->Levels2.size());
  }

  Runtime& runtime() { return game_.runtime(); }
  /// How many levels mode 1 or mode 2 has (numbered from 1).
  int levels(int mode) const { return mode == 1 ? levels1_ : levels2_; }

 private:
  static GameOptions options() {
    GameOptions opts;
    opts.contentDir = QUORVEL_SOURCE_CONTENT;
    opts.persistent = false;
    return opts;
  }
  static Services quietServices() {
    Services s = Services::headless();
    s.log->echoToStderr = false;
    return s;
  }

  Game game_;
  int levels1_ = 0, levels2_ = 0;
};

}  // namespace qv::bench
