// The automation driver in a window: the same commands as a headless
// --script run, each frame they advance drawn and shown, plus
//   shot FILE   writes the current frame, at the window's size, as a PNG
//   desktop     what play in the window adds to the game, from the next
//               scene load on: the house ads (their banners and video
//               overlay) and a share's on-screen notice; the answers then
//               differ from a headless run's, which has neither
// so a designer can reach any screen and any moment and keep a picture of it.
// The game's clock is the driver's (frames at its fixed rate), never the wall
// clock, and input comes only from the script: a run answers exactly as the
// headless one does.
#pragma once

#include <functional>
#include <iosfwd>

#include "platform/window/Window.h"

namespace qv {

class Driver;
class Runtime;

/// Runs `script` in a window opened with `window`, answering on `out`.
/// Returns 0, 1 after the first failing command (as the headless driver
/// does), or 2 when no window or renderer can start. `extend` adds the
/// app's own commands to the driver, as for a headless run.
int runScriptInWindow(Runtime& rt, std::istream& script, std::ostream& out, const WindowOptions& window,
                      const std::function<void(Driver&)>& extend = {});

}  // namespace qv
