#include "game/replay/ReplaySession.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "game/cameras/SmoothCamFollow.h"
#include "game/levelrun/GameManager.h"
#include "game/replay/GhostCar.h"
#include "platform/audio/Audio.h"
#include "platform/content/ContentDump.h"
#include "platform/content/ContentLibrary.h"
#include "platform/core/Runtime.h"
#include "platform/physics/Physics.h"
#include "platform/prefs/PreferenceStore.h"
#include "platform/render/Render.h"
#include "platform/services/Input.h"
#include "platform/services/Log.h"
#include "platform/ui/UI.h"
#include "session/PlaySelection.h"

namespace qv {

namespace {

/// The last library hashed. Keyed by its address, which a later game's
/// library may be given again: a new game forgets it (replay::resetSession).
struct HashCache {
  const ContentLibrary* lib = nullptr;
  uint64_t hash = 0;
};

HashCache& hashCache() {
  static HashCache c;
  return c;
}

}  // namespace

uint64_t contentHash(const ContentLibrary& lib) {
  // The dump is canonical: the same loaded content gives the same text
  // however its files are written. It takes a while, so once per library.
  HashCache& cache = hashCache();
  if (cache.lib == &lib) return cache.hash;
  const std::string text = dumpContent(lib).dump();
  uint64_t h = 1469598103934665603ull;  // FNV-1a, 64 bits
  for (unsigned char c : text) {
    h ^= c;
    h *= 1099511628211ull;
  }
  cache.lib = &lib;
  cache.hash = h;
  return h;
}

namespace replay {

namespace {

/// Pose samples a second on the ghost's track.
constexpr float kPoseInterval_s = 0.1f;

struct Session {
  // ---- recording ----
  std::optional<Recording> recording;  ///< the run now or last recorded
  bool recordingOpen = false;          ///< frames are still being added
  std::vector<RunAction> pendingActions;
  bool focused = true;  ///< the app's focus as the recording last saw it
  float nextPose_s = 0;
  std::string recordFile;

  // ---- playing back ----
  bool armed = false;    ///< a replay takes over the next run that starts
  bool playing = false;  ///< the run now is a replay
  bool watched = false;  ///< shown in the window at the viewer's pace
  bool paused = false;
  bool applyingAction = false;
  int speed = 1;
  int32_t restoreSpeedSet = -1;  ///< the stored speed mode the replay borrowed
  Recording source;
  Recording::Tape tape;
  size_t frame = 0, step = 0;
  float banked_s = 0;  ///< viewer time not yet spent on recorded frames
  int hits = 0;
  bool wasDeduct = true;

  // ---- "Show me" ----
  bool showRequested = false;
  bool silent = false;     ///< the autopilot's unseen drive: pays nothing, keeps nothing
  bool showArmed = false;  ///< the next run shows the track
  bool showing = false;
  std::vector<PoseSample> showTrack;
  Ref<GameObject> showGhost;

  // ---- the window's frames ----
  float carried_s = 0;  ///< frame time short of a whole tick, s
};

/// Seconds the finished ghost stays in view before the level restarts.
constexpr float kShowLinger_s = 1.5f;

Session& session() {
  static Session s;
  return s;
}

}  // namespace

void resetSession() {
  // The file to record to is the command line's, not a run's: it stays.
  Session& s = session();
  std::string recordFile = std::move(s.recordFile);
  s = Session{};
  s.recordFile = std::move(recordFile);
  hashCache() = HashCache{};
}

namespace {

void finishRecording(GameManager& gm) {
  Session& s = session();
  if (!s.recordingOpen || !s.recording) return;
  Recording& rec = *s.recording;
  rec.header.completed = gm.isCompleted;
  rec.header.failed = gm.isFailed;
  rec.header.seconds = gm.secs;
  if (gm._vehicles) rec.addPose({gm.secs, gm._vehicles->position(), gm._vehicles->rotation()});
  rec.finish();
  s.recordingOpen = false;
  if (!s.recordFile.empty() && !s.silent) writeLastRecording(s.recordFile);
  if (!rec.header.completed || s.silent) return;
  // The fastest completion of the level stays; the store commits it whole
  // in one transaction, so a killed game keeps the previous best.
  PreferenceStore& prefs = *runtime().services.prefs;
  std::optional<Recording> best = bestRun(prefs, rec.header.mode, rec.header.level);
  if (best && best->header.completed && best->header.seconds <= rec.header.seconds) return;
  prefs.setString(bestRunKey(rec.header.mode, rec.header.level), toBase64(rec.encode()));
  prefs.flush();
}

void updateSpeedBanner(GameManager& gm) {
  if (!gm.SpeedInfoBar) return;
  if (GameObject* label = gm.SpeedInfoBar->child(0))
    if (auto* t = label->getComponent<Text>()) t->text = "REPLAY x" + std::to_string(session().speed);
}

void applyAction(GameManager& gm, RunAction a) {
  Session& s = session();
  s.applyingAction = true;
  switch (a) {
    case RunAction::Pause:
      gm._buttons("pause");
      break;
    case RunAction::Resume:
      gm._buttons("resume");
      break;
    case RunAction::AdjustSpeed:
      gm.AdjustSpeed();
      break;
    case RunAction::ChangeControl:
      gm.ChangeControl();
      break;
    case RunAction::FocusLost:
    case RunAction::FocusGained:
      runtime().setFocus(a == RunAction::FocusGained);
      break;
  }
  s.applyingAction = false;
}

}  // namespace

// ---- hooks ----

void runStarted(GameManager& gm) {
  Session& s = session();
  Runtime& rt = runtime();
  PreferenceStore& prefs = *rt.services.prefs;
  s.pendingActions.clear();
  // The physics steps of every run fall on the same frames, whatever frame
  // the last scene ended on: a recording and its replay step alike.
  rt.time.fixedAccumulator = 0;
  if (s.armed) {
    s.armed = false;
    s.playing = true;
    s.frame = s.step = 0;
    s.banked_s = 0;
    s.hits = 0;
    s.wasDeduct = true;
    s.paused = false;
    if (s.restoreSpeedSet >= 0) prefs.setInt("speedSet", s.restoreSpeedSet);
    s.restoreSpeedSet = -1;
    // The recorded run drives; the on-screen controls would only mislead.
    if (gm.ControlsUI) gm.ControlsUI->setActive(false);
    if (s.watched) updateSpeedBanner(gm);
    return;
  }
  s.playing = false;
  s.watched = false;
  s.showing = false;
  if (s.showArmed) {
    // The autopilot's drive as a ghost; the player's car stays out of sight
    // and out of reach, and the cameras follow the ghost.
    s.showArmed = false;
    s.showing = true;
    if (gm.ControlsUI) gm.ControlsUI->setActive(false);
    if (gm._vehicles) {
      for (MeshRenderer* m : gm._vehicles->getComponentsInChildren<MeshRenderer>(true)) m->setEnabled(false);
      if (auto* body = gm._vehicles->getComponent<Rigidbody>()) body->setKinematic(true);
      s.showGhost = Ref<GameObject>(spawnGhost(rt, s.showTrack, gm._vehicles.get())->gameObject());
    }
    return;
  }

  Recording rec;
  rec.header.build = buildVersion();
  if (const ContentLibrary* lib = ContentLibrary::active()) rec.header.contentHash = contentHash(*lib);
  rec.header.mode = PlaySelection::_current_mode;
  rec.header.level = PlaySelection::_current_level;
  rec.header.car = PlaySelection::_current_vehicle;
  rec.header.controlScheme = static_cast<int32_t>(GameManager::control_type);
  rec.header.speedMode = gm.Setspeed;
  s.recording = std::move(rec);
  s.recordingOpen = true;
  s.nextPose_s = 0;
  // A replay starts in focus: a run that did not is told so on its first frame.
  s.focused = true;

  if (ghostsEnabled(prefs) && gm._vehicles && !s.silent)
    if (auto best = bestRun(prefs, PlaySelection::_current_mode, PlaySelection::_current_level))
      spawnGhost(rt, best->tape().poses, gm._vehicles.get());
}

bool frameStarted(GameManager& gm, bool away) {
  Session& s = session();
  Runtime& rt = runtime();
  if (s.playing) {
    if (s.wasDeduct && !gm.isdeduct) ++s.hits;
    s.wasDeduct = gm.isdeduct;
    // The frame stepReplay handed the runtime: its steering target and focus.
    if (s.frame < s.tape.frames.size()) {
      const FrameSample& f = s.tape.frames[s.frame];
      gm.axisValue = f.axisValue;
      return f.away;
    }
    return away;
  }
  if (s.showing) {
    // The camera rig takes the car as it starts: it is handed the ghost instead.
    if (auto* rig = rt.findObjectOfType<_smooth_cam_follow>();
        rig && s.showGhost && rig->m_Target != s.showGhost) {
      rig->m_Target = s.showGhost;
      rig->targetRigidbody = Ref<Rigidbody>();
    }
    // Once the ghost has parked (and been seen parked), the level is the player's.
    if (s.showTrack.empty() || gm.secs > s.showTrack.back().t_s + kShowLinger_s) {
      s.showing = false;
      rt.loadScene(rt.activeSceneIndex());
    }
    return away;
  }
  if (!s.recordingOpen) return away;
  Recording& rec = *s.recording;
  // Focus comes and goes between frames, and stops the game's time while away.
  if (rt.hasFocus() != s.focused) {
    s.focused = rt.hasFocus();
    s.pendingActions.push_back(s.focused ? RunAction::FocusGained : RunAction::FocusLost);
  }
  FrameSample f;
  f.dt_s = rt.time.unscaledDeltaTime;
  f.axisValue = gm.axisValue;
  f.away = away;
  f.actionsBefore.swap(s.pendingActions);
  rec.addFrame(f);
  if (gm.secs >= s.nextPose_s && gm._vehicles) {
    rec.addPose({gm.secs, gm._vehicles->position(), gm._vehicles->rotation()});
    s.nextPose_s = gm.secs + kPoseInterval_s;
  }
  if (gm.isCompleted || gm.isFailed) finishRecording(gm);
  return away;
}

bool actionPressed(RunAction a) {
  Session& s = session();
  if (s.playing) {
    if (s.applyingAction) return true;
    if (!s.watched) return false;
    // The viewer's own presses steer the playback, never the recorded run.
    if (a == RunAction::Pause || a == RunAction::Resume) s.paused = !s.paused;
    if (a == RunAction::AdjustSpeed) {
      setPlaybackSpeed(s.speed == 1 ? 2 : s.speed == 2 ? 4 : 1);
    }
    return false;
  }
  if (s.recordingOpen) s.pendingActions.push_back(a);
  return true;
}

void carStep(CarControls& c) {
  Session& s = session();
  if (s.playing) {
    if (s.step >= s.tape.steps.size()) return;
    const CarControls& r = s.tape.steps[s.step++];
    const float fromButtons = c.steer_deg;
    c = r;
    if (r.steerFromButtons) c.steer_deg = fromButtons;
    // The class-wide controls follow, for what shows them (lights, cameras).
    GameManager::brake = r.brake;
    GameManager::accelerate = r.drive != 0;
    if (r.drive != 0) GameManager::gear = r.drive > 0;
    return;
  }
  if (s.recordingOpen) s.recording->addStep(c);
}

bool runPaysOut() {
  Session& s = session();
  return !s.watched && !s.silent && !s.showing;
}

void runEnded(GameManager& gm) {
  Session& s = session();
  if (s.recordingOpen) {
    // Left unfinished (restarted, gone home): kept as it stands, never a best.
    s.recordingOpen = false;
    if (s.recording) {
      s.recording->header.seconds = gm.secs;
      s.recording->finish();
      if (!s.recordFile.empty()) writeLastRecording(s.recordFile);
    }
  }
  if (s.playing) {
    s.playing = false;
    // Watching it again (the complete panel's "Replay") keeps the window's pace.
    if (!s.armed) s.watched = false;
  }
}

// ---- recordings ----

void setRecordFile(const std::string& path) {
  session().recordFile = path;
}

const Recording* lastRecording() {
  Session& s = session();
  return s.recording ? &*s.recording : nullptr;
}

bool writeLastRecording(const std::string& path) {
  Session& s = session();
  if (!s.recording) return false;
  Recording rec = *s.recording;
  if (s.recordingOpen) {
    if (GameManager* gm = GameManager::_instance) {
      rec.header.completed = gm->isCompleted;
      rec.header.failed = gm->isFailed;
      rec.header.seconds = gm->secs;
    }
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  const std::string bytes = rec.encode();
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out.flush());
}

std::optional<Recording> readRecordingFile(const std::string& path, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error) *error = "cannot be read";
    return std::nullopt;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  return Recording::decode(ss.str(), error);
}

// ---- best runs ----

std::string bestRunKey(int mode, int level) {
  return "bestRun" + std::to_string(mode) + "_" + std::to_string(level);
}

std::optional<Recording> bestRun(const PreferenceStore& prefs, int mode, int level) {
  const std::string text = prefs.getString(bestRunKey(mode, level), "");
  if (text.empty()) return std::nullopt;
  auto bytes = fromBase64(text);
  if (!bytes) return std::nullopt;
  auto rec = Recording::decode(*bytes);
  if (!rec || rec->header.mode != mode || rec->header.level != level) return std::nullopt;
  return rec;
}

bool ghostsEnabled(const PreferenceStore& prefs) {
  return prefs.getInt("ghosts", 1) != 0;
}

// ---- playing back ----

std::string refusal(const Recording& rec, const ContentLibrary& lib) {
  if (rec.header.build != buildVersion())
    return "the recording was made by quorvel " + rec.header.build + ", this is " + buildVersion() +
           "; it replays only on the build that made it";
  if (rec.header.contentHash != contentHash(lib))
    return "the recording was made on other content than this game's; it replays only on the content it "
           "ran on";
  return {};
}

void startReplay(Runtime& rt, const Recording& rec, bool watched, bool now) {
  Session& s = session();
  s.source = rec;
  s.tape = rec.tape();
  s.armed = true;
  s.watched = watched;
  s.speed = 1;
  PlaySelection::_current_mode = rec.header.mode;
  PlaySelection::_current_level = rec.header.level;
  PlaySelection::_current_vehicle = rec.header.car;
  GameManager::control_type = static_cast<Control>(rec.header.controlScheme);
  // The run reads its speed mode from the store as it starts: lend it the
  // recorded one, given back as soon as the run has read it.
  PreferenceStore& prefs = *rt.services.prefs;
  s.restoreSpeedSet = prefs.getInt("speedSet", 0);
  prefs.setInt("speedSet", rec.header.speedMode);
  rt.services.input->editorControls = false;
  rt.time.timeScale = 1;
  const int scene = rt.sceneIndex("GamePlay");
  if (now) {
    rt.loadSceneNow(scene);
    rt.runPendingStarts();
  } else {
    rt.loadScene(scene);
  }
}

bool stepReplay(Runtime& rt) {
  Session& s = session();
  if (!s.playing || !GameManager::_instance || s.frame >= s.tape.frames.size()) return false;
  const FrameSample& f = s.tape.frames[s.frame];
  for (RunAction a : f.actionsBefore) applyAction(*GameManager::_instance, a);
  rt.frame(f.dt_s);
  ++s.frame;
  return true;
}

bool replaying() {
  return session().playing;
}

void setPlaybackSpeed(int factor) {
  Session& s = session();
  s.speed = factor == 2 || factor == 4 ? factor : 1;
  if (s.watched && GameManager::_instance) updateSpeedBanner(*GameManager::_instance);
}

void windowFrame(Runtime& rt, float dt_s) {
  Session& s = session();
  if (s.showRequested) runShowMe(rt);
  const bool watching = s.playing && s.watched && s.frame < s.tape.frames.size();
  if (!watching) {
    // Whole ticks, the rest carried: see kFrameTicksPerSecond.
    const float wanted_s = dt_s + s.carried_s;
    const float ticks = std::floor(wanted_s * kFrameTicksPerSecond);
    const float given_s = ticks / kFrameTicksPerSecond;
    s.carried_s = std::clamp(wanted_s - given_s, 0.0f, 1.0f / kFrameTicksPerSecond);
    rt.frame(given_s);
    return;
  }
  if (s.paused) return;
  // The viewer's time buys recorded frames; a recorded frame longer than
  // what is banked waits for the next window frame.
  s.banked_s += dt_s * static_cast<float>(s.speed);
  int ran = 0;
  while (s.frame < s.tape.frames.size() && s.banked_s >= s.tape.frames[s.frame].dt_s && ran < 64) {
    s.banked_s -= s.tape.frames[s.frame].dt_s;
    if (!stepReplay(rt)) break;
    ++ran;
    if (rt.hasPendingSceneLoad()) break;
  }
}

bool watchLastRun(Runtime& rt) {
  Session& s = session();
  if (!s.recording || s.recordingOpen) return false;
  Recording rec = *s.recording;
  startReplay(rt, rec, true, false);
  // Watching again is not a new run: the recording stays the one to watch.
  s.recording = std::move(rec);
  return true;
}

// ---- "Show me" ----

void requestShowMe() {
  session().showRequested = true;
}

bool showMeRequested() {
  return session().showRequested;
}

bool showingMe() {
  return session().showing;
}

AutopilotResult runShowMe(Runtime& rt) {
  Session& s = session();
  s.showRequested = false;
  const int mode = PlaySelection::_current_mode, level = PlaySelection::_current_level;
  const int car = PlaySelection::_current_vehicle;
  const Control scheme = GameManager::control_type;
  const bool editor = rt.services.input->editorControls;
  const bool muted = rt.services.audio->muted;
  std::optional<Recording> players = s.recording;

  // The unseen drive, recorded for its poses only.
  s.silent = true;
  rt.services.audio->muted = true;
  AutopilotResult r = runAutopilot(rt, mode, level);
  s.showTrack = s.recording ? s.recording->tape().poses : std::vector<PoseSample>{};
  if (s.recording && s.recordingOpen && GameManager::_instance) finishRecording(*GameManager::_instance);
  if (s.recording) s.showTrack = s.recording->tape().poses;
  s.silent = false;
  rt.services.audio->muted = muted;
  s.recording = std::move(players);
  s.recordingOpen = false;

  // The show, on the player's own car and controls.
  PlaySelection::_current_mode = mode;
  PlaySelection::_current_level = level;
  PlaySelection::_current_vehicle = car;
  GameManager::control_type = scheme;
  rt.services.input->editorControls = editor;
  rt.time.timeScale = 1;
  s.showArmed = true;
  rt.loadSceneNow(rt.sceneIndex("GamePlay"));
  rt.runPendingStarts();
  return r;
}

AutopilotResult playHeadless(Runtime& rt, const Recording& rec) {
  AutopilotResult r;
  r.mode = rec.header.mode;
  r.level = rec.header.level;
  PreferenceStore& prefs = *rt.services.prefs;
  const int coinsBefore = prefs.getInt("coins", 0);
  startReplay(rt, rec, false, true);
  while (stepReplay(rt)) r.simulated += rt.time.unscaledDeltaTime;
  GameManager* gm = GameManager::_instance;
  if (!gm) return r;
  r.completed = gm->isCompleted;
  r.failed = gm->isFailed;
  r.seconds = gm->secs;
  r.chancesUsed = session().hits;
  r.coins = prefs.getInt("coins", 0) - coinsBefore;
  return r;
}

}  // namespace replay
}  // namespace qv
