// Puts the game together: registers its classes, loads the content, opens
// the preference store in the data directory and makes the runtime.
#pragma once

#include <memory>
#include <string>

#include "platform/content/ContentLibrary.h"
#include "platform/core/Runtime.h"

namespace qv {

struct GameOptions {
  std::string dataDir;     ///< preference store, analytics and screenshots live here
  std::string contentDir;  ///< the content folder
  bool persistent = true;  ///< false: store in memory only (tests)
  bool editorControls = true;
};

/// Where the game keeps its data when --data-dir is not given.
std::string defaultDataDir();
/// The installed content folder, or the source tree's during development.
std::string defaultContentDir();

class Game {
 public:
  /// Throws ContentError when the content does not load.
  explicit Game(GameOptions options, Services services = Services::headless());
  ~Game();

  Runtime& runtime() { return *runtime_; }
  ContentLibrary& content() { return content_; }
  const GameOptions& options() const { return options_; }
  /// Flushes the store: a normal exit never loses a write.
  void shutdown();

 private:
  GameOptions options_;
  ContentLibrary content_;
  std::unique_ptr<Runtime> runtime_;
};

}  // namespace qv
