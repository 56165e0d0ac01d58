// Many autopilot levels in one process, each from the state a fresh process
// starts in (`--autopilot all` or a list of levels).
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace qv {

class Game;
struct GameOptions;

/// One level to play: mode 1 or 2, level from 1.
struct LevelChoice {
  int mode = 1, level = 1;
};

/// Reads "all" (every level the content ships: `levels1` of mode 1, then
/// `levels2` of mode 2) or a list "M:L,M:L,...". False on anything else or
/// on a level the content does not have; `error` then says why.
bool parseLevelChoices(const std::string& text, int levels1, int levels2, std::vector<LevelChoice>* out,
                       std::string* error);

/// Plays `levels` one after another in this process, each from the state a
/// fresh process starts in: `first` plays the first level, each later one a
/// new Game on `options` (new runtime, physics world and store) with every
/// class-wide value put back where registration found it. Prints one JSON
/// line per level to `out`, as a single run does. True when all completed.
bool runAutopilotLevels(std::unique_ptr<Game> first, const GameOptions& options,
                        const std::vector<LevelChoice>& levels, std::FILE* out);

}  // namespace qv
