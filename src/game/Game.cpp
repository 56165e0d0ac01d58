#include "game/Game.h"

#include <cstdlib>
#include <filesystem>

#include "game/GameTypes.h"
#include "platform/physics/BulletPhysics.h"
#include "platform/prefs/PreferenceStore.h"
#include "platform/services/Analytics.h"
#include "platform/services/Input.h"
#include "platform/services/Log.h"

namespace qv {

namespace fs = std::filesystem;

namespace {
std::shared_ptr<PhysicsWorld> (*g_physicsFactory)() = makeBulletPhysics;
}

void setDefaultPhysicsFactory(std::shared_ptr<PhysicsWorld> (*factory)()) {
  g_physicsFactory = factory;
}

std::string defaultDataDir() {
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return (fs::path(x) / "quorvel").string();
  if (const char* h = std::getenv("HOME"); h && *h) return (fs::path(h) / ".local/share/quorvel").string();
  return ".quorvel";
}

std::string defaultContentDir() {
  if (fs::is_directory(QUORVEL_INSTALLED_CONTENT) &&
      fs::exists(fs::path(QUORVEL_INSTALLED_CONTENT) / "build.json"))
    return QUORVEL_INSTALLED_CONTENT;
  return QUORVEL_SOURCE_CONTENT;
}

Game::Game(GameOptions options, Services services) : options_(std::move(options)) {
  registerGameTypes();
  content_.load(options_.contentDir);
  ContentLibrary::setActive(&content_);

  if (!services.physics || dynamic_cast<NullPhysics*>(services.physics.get())) {
    if (g_physicsFactory) services.physics = g_physicsFactory();
  }
  if (options_.persistent) {
    std::error_code ec;
    fs::create_directories(options_.dataDir, ec);
    services.prefs =
        PreferenceStore::openFile((fs::path(options_.dataDir) / "prefs.db").string(), services.log.get());
    services.analytics->setFile((fs::path(options_.dataDir) / "analytics.jsonl").string());
  }
  services.input->editorControls = options_.editorControls;
  runtime_ = std::make_unique<Runtime>(std::move(services));
  runtime_->setScenes(content_.buildOrder(), [this](int i) { return content_.buildScene(i); });
  // Each scene starts on a new physics world once the last scene's bodies
  // are gone: a world's internals (its broadphase tree, its pair order)
  // remember what it held, and a run must not depend on what was played
  // before it, or a recording of it would replay differently in a fresh game.
  runtime_->onSceneLoading = [this](int) {
    Services& s = runtime_->services;
    if (!g_physicsFactory || !s.physics || dynamic_cast<NullPhysics*>(s.physics.get())) return;
    const PhysicsCounts held = physicsCounts(*s.physics);
    if (held.dynamicBodies + held.kinematicBodies + held.staticColliders + held.triggers + held.wheels == 0)
      s.physics = g_physicsFactory();
  };
}

Game::~Game() {
  shutdown();
}

void Game::shutdown() {
  if (runtime_ && runtime_->services.prefs) runtime_->services.prefs->flush();
}

}  // namespace qv
