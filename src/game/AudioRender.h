// Listening to a headless run: the mixer's output written to a WAV file.
#pragma once

#include <string>

namespace qv {

class Runtime;

/// The driving scene of level `level` of `mode` with car `car`, the
/// accelerator held from the start, for `seconds` of 60 frames a second;
/// writes what the mixer made of it to `file`. False when it cannot.
bool renderDriveAudio(Runtime& rt, int mode, int level, int car, double seconds, const std::string& file);
/// The scene named `scene` left to itself (the menu and its music).
bool renderSceneAudio(Runtime& rt, const std::string& scene, double seconds, const std::string& file);

/// Level `level` of `mode` played by the autopilot, then left running up to
/// `seconds` in all (the completion, the coin count-up).
bool renderAutopilotAudio(Runtime& rt, int mode, int level, double seconds, const std::string& file);

}  // namespace qv
