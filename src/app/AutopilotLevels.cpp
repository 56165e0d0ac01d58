/*
 * Turns the level text into mode and level pairs, then plays them in order with one live Game at a
 * time. The runner does not check the pairs again, so pass it only a list whose parse returned
 * true.
 */
#include "app/AutopilotLevels.h"

#include <cstdio>

#include "app/Game.h"
#include "game/autopilot/Autopilot.h"
#include "platform/core/Reflection.h"

namespace qv {

bool parseLevelChoices(const std::string& text, int levels1, int levels2, std::vector<LevelChoice>* out,
                       std::string* error) {
  out->clear();
  if (text == "all") {
    for (int l = 1; l <= levels1; ++l) out->push_back({1, l});
    for (int l = 1; l <= levels2; ++l) out->push_back({2, l});
    return true;
  }
  size_t at = 0;
  // At <= a trailing comma still yields an item: "1:2," ends with an empty one, which is refused.
  while (at <= text.size()) {
    size_t comma = text.find(',', at);
    std::string item = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    int mode = 0, level = 0;
    char rest = 0;
    // The %c catches trailing text: "1:2x" converts three fields, "1:2" exactly two. The character
    // search refuses signs and spaces that %d accepts, as in "1:+2".
    if (std::sscanf(item.c_str(), "%d:%d%c", &mode, &level, &rest) != 2 ||
        item.find_first_of("+- ") != std::string::npos) {
      *error = "'" + item + "' is not MODE:LEVEL";
      return false;
    }
    int count = mode == 1 ? levels1 : mode == 2 ? levels2 : 0;
    if (mode < 1 || mode > 2) {
      *error = "'" + item + "': the mode is 1 or 2";
      return false;
    }
    if (level < 1 || level > count) {
      *error = "'" + item + "': mode " + std::to_string(mode) + " has levels 1 to " + std::to_string(count);
      return false;
    }
    // Pairs stay in `out` when a later item fails.
    out->push_back({mode, level});
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  return !out->empty();
}

bool runAutopilotLevels(std::unique_ptr<Game> first, const GameOptions& options,
                        const std::vector<LevelChoice>& levels, std::FILE* out) {
  std::unique_ptr<Game> game = std::move(first);
  bool all = true;
  for (size_t i = 0; i < levels.size(); ++i) {
    // Null from the second level on, since each pass ends by resetting it.
    if (!game) {
      // As a new process: the values as registration found them, then the game.
      TypeRegistry::instance().resetClassValues();
      game = std::make_unique<Game>(options);
    }
    AutopilotResult r = runAutopilot(game->runtime(), levels[i].mode, levels[i].level);
    std::fprintf(out, "%s\n", r.json().c_str());
    std::fflush(out);
    // A failed level lowers the result but the remaining levels still play.
    all = all && r.completed;
    game->shutdown();
    game.reset();  // the next level's game starts after this one is gone
  }
  return all;
}

}  // namespace qv
