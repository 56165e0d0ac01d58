// Records every level run and plays recordings back. The level run and the
// car call the hooks below at the few places where inputs enter the
// simulation; everything else follows from the deterministic physics.
//
// While recording, the hooks note what happened. While a recording plays,
// the same hooks hand the recorded values back, and the replay steps the
// runtime with the recorded frame times, so the run repeats exactly.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "game/autopilot/Autopilot.h"
#include "game/replay/Recording.h"

namespace qv {

class ContentLibrary;
class GameManager;
class PreferenceStore;
class Runtime;

/// A hash of the canonical dump of the loaded content: equal only when every
/// asset, template and scene loads to the same objects and values.
uint64_t contentHash(const ContentLibrary& lib);

namespace replay {

/// Forgets everything a game before this one left in the process: its
/// recording, an armed replay or show, the playback speed, the window's
/// carried frame time and the content hash's cache. A new game calls it, so
/// its runs start as in a new process; the file to record to stays.
void resetSession();

// ---- hooks of the level run and the car ----

/// At the end of the run's set-up: a new recording starts (or a replay takes
/// over the run), and the ghost of the best run joins it.
void runStarted(GameManager& gm);
/// At the start of the level run's frame: records the frame (or restores the
/// recorded one). Returns whether the player counts as away this frame.
bool frameStarted(GameManager& gm, bool away);
/// A press that changes the run. False when a watched replay takes the press
/// for itself (its pause and its playback speed).
bool actionPressed(RunAction a);
/// Each physics step of the run's car, with what the car's readers gave:
/// recorded as it is, or replaced by the recorded values.
void carStep(CarControls& c);
/// Whether the end of this run pays coins and writes progress: a replay has
/// been paid for already.
bool runPaysOut();
/// The run's controller goes away (the scene unloads).
void runEnded(GameManager& gm);

// ---- recordings ----

/// --record: each run is written to this file when it ends.
void setRecordFile(const std::string& path);
/// The run being recorded now, else the last one recorded; null before any.
const Recording* lastRecording();
/// Writes lastRecording() to a file (outcome as it stands); false on failure.
bool writeLastRecording(const std::string& path);
std::optional<Recording> readRecordingFile(const std::string& path, std::string* error);

// ---- best runs and ghosts ----

/// The store key of the best run of a level.
std::string bestRunKey(int mode, int level);
std::optional<Recording> bestRun(const PreferenceStore& prefs, int mode, int level);
/// The settings switch: whether the best run rides along as a ghost (on by default).
bool ghostsEnabled(const PreferenceStore& prefs);

// ---- playing back ----

/// Why this game cannot replay the recording exactly (one line), or empty.
std::string refusal(const Recording& rec, const ContentLibrary& lib);
/// Starts the recorded run: the driving scene loads at once (`now`) or at
/// the end of this frame. A watched replay shows in the window at the
/// viewer's pace; otherwise the caller steps it with stepReplay().
void startReplay(Runtime& rt, const Recording& rec, bool watched, bool now);
/// Runs the next recorded frame. False once every frame has been played.
bool stepReplay(Runtime& rt);
/// A recording is being played back.
bool replaying();
/// The window's frame: the live game, or the watched replay at its pace
/// (paused, or one, two or four recorded frames' time per frame's time).
void windowFrame(Runtime& rt, float dt_s);
/// Playback speed of a watched replay: 1, 2 or 4.
void setPlaybackSpeed(int factor);
/// The complete panel's "Replay": watch the run just driven (at the end of
/// this frame). False when no finished run has been recorded.
bool watchLastRun(Runtime& rt);

// ---- "Show me" ----

/// The pause and fail panels' "Show me": asks for the show at the next
/// window frame (between frames, where a scene may be swapped at once).
void requestShowMe();
bool showMeRequested();
/// The show: the level's autopilot drives it headless and unseen (nothing
/// paid, nothing kept, the player's last recording left as it was), then the
/// level loads again with that drive as a ghost the cameras follow, and
/// restarts for the player once the ghost is done. Returns how the
/// autopilot's drive ended. Call between frames.
AutopilotResult runShowMe(Runtime& rt);
/// The level is showing its autopilot's drive.
bool showingMe();

/// Plays a recording headless to its end: the outcome as --autopilot reports
/// it. The caller checks refusal() first.
AutopilotResult playHeadless(Runtime& rt, const Recording& rec);

}  // namespace replay
}  // namespace qv
