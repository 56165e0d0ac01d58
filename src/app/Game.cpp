#include "app/Game.h"

#include <cstdlib>
#include <filesystem>

#include "app/GameTypes.h"
#include "game/replay/ReplaySession.h"
#include "platform/physics/BulletPhysics.h"
#include "platform/prefs/PreferenceStore.h"
#include "platform/services/Analytics.h"
#include "platform/services/Input.h"
#include "platform/services/Log.h"

namespace qv {

namespace fs = std::filesystem;

std::string defaultDataDir() {
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return (fs::path(x) / "quorvel").string();
  if (const char* h = std::getenv("HOME"); h && *h) return (fs::path(h) / ".local/share/quorvel").string();
  return ".quorvel";
}

std::string defaultContentDir() {
  auto hasContent = [](const fs::path& dir) {
    std::error_code ec;
    return fs::is_regular_file(dir / "build.json", ec);
  };
  // The content installed beside this executable (PREFIX/bin/quorvel reads
  // PREFIX/share/quorvel/content) comes first: a package unpacked or staged
  // under another prefix than the one it was built for still plays its own
  // content, not another installed copy's or the source tree's.
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    fs::path beside = exe.parent_path().parent_path() / "share/quorvel/content";
    if (hasContent(beside)) return beside.string();
  }
  if (hasContent(QUORVEL_INSTALLED_CONTENT)) return QUORVEL_INSTALLED_CONTENT;
  return QUORVEL_SOURCE_CONTENT;
}

Game::Game(GameOptions options, Services services) : options_(std::move(options)) {
  registerGameTypes();
  // The replay session lives in the process; a game made after another
  // starts without the last one's recording, armed replay or cached hash.
  replay::resetSession();
  content_.load(options_.contentDir);
  ContentLibrary::setActive(&content_);

  // The car drives on the Bullet world: a game given no real physics gets it.
  const bool ownPhysics = !services.physics || dynamic_cast<NullPhysics*>(services.physics.get());
  if (ownPhysics) services.physics = makeBulletPhysics();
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
  // A world the caller handed in is theirs to keep.
  if (!ownPhysics) return;
  runtime_->onSceneLoading = [this](int) {
    Services& s = runtime_->services;
    const PhysicsCounts held = physicsCounts(*s.physics);
    if (held.dynamicBodies + held.kinematicBodies + held.staticColliders + held.triggers + held.wheels == 0)
      s.physics = makeBulletPhysics();
  };
}

Game::~Game() {
  shutdown();
}

void Game::shutdown() {
  if (runtime_ && runtime_->services.prefs) runtime_->services.prefs->flush();
}

}  // namespace qv
