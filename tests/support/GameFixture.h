// A whole game, headless, on the shipped content, with an in-memory store.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ClassValues.h"
#include "app/Game.h"
#include "game/levelrun/GameManager.h"
#include "platform/prefs/PreferenceStore.h"
#include "platform/services/Log.h"
#include "session/PlaySelection.h"
#include "session/SaveData.h"

namespace qv {

/// A headless game on the shipped content: an in-memory store, a quiet log.
inline std::unique_ptr<Game> makeHeadlessGame() {
  GameOptions opts;
  opts.contentDir = QUORVEL_SOURCE_CONTENT;
  opts.persistent = false;
  Services s = Services::headless();
  s.log->echoToStderr = false;
  return std::make_unique<Game>(opts, std::move(s));
}

class GameFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    resetClassWideValues();
    game = makeHeadlessGame();
  }
  void TearDown() override { game.reset(); }

  Runtime& rt() { return game->runtime(); }
  PreferenceStore& prefs() { return *rt().services.prefs; }
  Log& log() { return *rt().services.log; }

  /// Starts the driving scene on a play selection, up to its first frame.
  GameManager& play(int mode, int level, int car = 0) {
    PlaySelection::_current_mode = mode;
    PlaySelection::_current_level = level;
    PlaySelection::_current_vehicle = car;
    rt().loadSceneNow(rt().sceneIndex("GamePlay"));
    rt().runPendingStarts();
    EXPECT_NE(GameManager::_instance, nullptr);
    return *GameManager::_instance;
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) rt().frame(1.0f / 60.0f);
  }
  void seconds(float s) { frames(static_cast<int>(s * 60.0f + 0.5f)); }
  GameObject* find(const std::string& name) { return rt().find(name); }

  std::unique_ptr<Game> game;
};

}  // namespace qv
