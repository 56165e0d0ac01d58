/*
 * Records what the mixer plays over a run of fixed 1/60 s frames and writes it out as a WAV file.
 * The recorder is tapped in before the scene loads, so that the first sounds are caught too. Drive
 * and scene recordings share run(); the autopilot one lets runAutopilot load and play the level,
 * then adds frames until the asked length is reached.
 */
#include "game/AudioRender.h"

#include <algorithm>
#include <cmath>

#include "game/autopilot/Autopilot.h"
#include "game/levelrun/GameManager.h"
#include "platform/audio/AudioRecorder.h"
#include "platform/core/Runtime.h"
#include "platform/services/Input.h"
#include "session/PlaySelection.h"

namespace qv {

namespace {

bool run(Runtime& rt, int scene, double seconds, bool drive, const std::string& file) {
  if (scene < 0) return false;
  AudioRecorder recorder(*rt.services.audio);
  attachAudioTap(rt, recorder);
  if (drive) rt.services.input->editorControls = false;  // the accelerator pedal, as on the phone
  rt.loadSceneNow(scene);
  rt.runPendingStarts();
  if (drive) GameManager::accelerate = true;
  const long frames = std::lround(seconds * 60);
  for (long i = 0; i < frames; ++i) rt.frame(1.0f / 60.0f);
  return recorder.writeWav(file);
}

}  // namespace

bool renderDriveAudio(Runtime& rt, int mode, int level, int car, double seconds, const std::string& file) {
  PlaySelection::_current_mode = mode;
  PlaySelection::_current_level = level;
  PlaySelection::_current_vehicle = car;
  return run(rt, rt.sceneIndex("GamePlay"), seconds, true, file);
}

bool renderSceneAudio(Runtime& rt, const std::string& scene, double seconds, const std::string& file) {
  return run(rt, rt.sceneIndex(scene), seconds, false, file);
}

bool renderAutopilotAudio(Runtime& rt, int mode, int level, double seconds, const std::string& file) {
  AudioRecorder recorder(*rt.services.audio);
  attachAudioTap(rt, recorder);
  AutopilotRunOptions heard;
  // runAutopilot rests the sounds of a run that is not presented, so a recording has to ask for
  // this.
  heard.presented = true;
  runAutopilot(rt, mode, level, heard);
  // The run may end early: what follows (the count-up, the panels) is heard to the end.
  const double have = static_cast<double>(recorder.samples().size()) / 2 / kSampleRate;
  // With 20 s asked for and 12.5 s recorded, 7.5 * 60 = 450 frames follow. A run longer than asked
  // gives a negative rest, which max turns into no frames; the recording is not cut.
  const long frames = std::lround(std::max(0.0, seconds - have) * 60);
  for (long i = 0; i < frames; ++i) rt.frame(1.0f / 60.0f);
  return recorder.writeWav(file);
}

}  // namespace qv
