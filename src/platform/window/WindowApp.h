// Plays the game in a window: events to input, the frame, sound, drawing,
// screenshots and frame pacing, until the window is closed.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/window/Window.h"

namespace qv {

class AudioClip;
class Runtime;

struct PlayOptions {
  WindowOptions window;
  std::string dataDir;          ///< F12 screenshots go here
  std::string screenshotFile;   ///< with screenshotAfter >= 0: write it, then exit
  double screenshotAfter = -1;  ///< seconds of play before the screenshot
  /// -1: the display's rate with vertical sync, else the runtime's target
  /// frame rate; 0: as fast as possible.
  int targetFps = -1;
  bool sound = true;
  /// Clips to make ahead on a worker once the sound device is open (the long
  /// music tracks), so that their first play does not stall a frame.
  std::vector<std::shared_ptr<const AudioClip>> soundToPrepare;
  bool stats = false;  ///< print the frame rate at exit
  /// Actions of shortcut keys, by key name ("C", "V", ...).
  std::map<std::string, std::function<void()>> shortcuts;
  /// Runs the game's frame for this much wall time, seconds; unset: one
  /// runtime frame of that length. A replay paces its recorded frames here.
  std::function<void(float dt_s)> stepFrame;
};

/// Asks the running window to close, as its close button does: the game ends
/// after this frame's events and leaves the way a closed window does (the
/// caller flushes the store). Needs SDL's events up; harmless without a window.
void requestWindowClose();

/// Returns 0 when the window was closed (or the screenshot written), 1 when
/// the screenshot failed, 2 when no window could be opened.
int runWindowed(Runtime& rt, const PlayOptions& options);

}  // namespace qv
