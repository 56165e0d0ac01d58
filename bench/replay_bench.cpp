// What recording costs: the time the recorder adds to one physics step, and
// the size of a recording per minute of driving. Goals: under 1 us a step,
// and well under 2 KB of inputs per 60 s.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "LevelBench.h"
#include "game/autopilot/Autopilot.h"
#include "game/replay/ReplaySession.h"

namespace qv {
namespace {

/// One physics step's worth of recording as a run produces it: the car's
/// controls every step, a frame every 5 of 6 steps' time (60 fps against
/// 50 Hz physics), a pose ten times a second. The controls change as a
/// player's would: a pedal every second or so, the wheel for a while.
void BM_RecordingPerPhysicsStep(benchmark::State& state) {
  Recording rec;
  uint64_t i = 0;
  for (auto _ : state) {
    CarControls c;
    c.drive = (i / 70) % 3 == 0 ? 0.0f : 1.0f;
    c.brake = (i / 70) % 5 == 4;
    c.steer_deg = (i / 40) % 4 == 0 ? static_cast<float>(i % 40) * 0.5f : 0.0f;
    rec.addStep(c);
    if (i % 6 != 5) rec.addFrame({1.0f / 60.0f, 0.0f, false, {}});
    if (i % 5 == 0)
      rec.addPose({static_cast<float>(i) * 0.02f, {float(i % 97), 0.1f, 3.0f}, Quat::identity()});
    ++i;
    // A long session stays small: start over now and then, as a new run would.
    if (i % 30000 == 0) rec = Recording();
  }
}
BENCHMARK(BM_RecordingPerPhysicsStep);

/// A player's minute on the steering wheel, written straight into a
/// recording: the pedal pressed and let go every second or two, the brake
/// now and then, and the wheel dragged for half a second every three
/// seconds (a new angle every physics step while it moves) and held or
/// let go between; the window's steady 60 fps. Input bytes per 60 s.
void BM_RecordingSizeOfAPlayersMinute(benchmark::State& state) {
  size_t bytes = 0;
  for (auto _ : state) {
    Recording rec;
    const int steps = 60 * 50;
    for (int i = 0; i < steps; ++i) {
      const float t = static_cast<float>(i) * 0.02f;
      CarControls c;
      const bool pedal = std::fmod(t, 1.7f) < 1.2f;
      c.brake = std::fmod(t, 7.0f) > 6.4f;
      c.drive = pedal && !c.brake ? 1.0f : 0.0f;
      const float phase = std::fmod(t, 3.0f);
      c.steer_deg = phase < 0.5f   ? 30.0f * std::sin(phase * 3.0f)
                    : phase < 2.0f ? 30.0f * std::sin(1.5f)
                                   : 0.0f;
      // In the car's ticks, as CarBase hands it over.
      c.steer_deg = std::round(c.steer_deg * kSteerTicksPerDegree) / kSteerTicksPerDegree;
      rec.addStep(c);
      if (i % 6 != 5) rec.addFrame({4 / kFrameTicksPerSecond, 0, false, {}});
    }
    rec.finish();
    bytes = rec.inputBytes();
  }
  state.counters["input_B_per_min"] = static_cast<double>(bytes);
}
BENCHMARK(BM_RecordingSizeOfAPlayersMinute)->Iterations(3);

/// The recordings of the autopilot's runs of every level (on-screen buttons,
/// the pedals worked on and off many times a second): input bytes and whole
/// recording bytes per 60 s of the level clock.
void BM_RecordingSizePerMinute(benchmark::State& state) {
  bench::DrivingScene scene;
  Runtime& rt = scene.runtime();
  double seconds = 0, inputBytes = 0, wholeBytes = 0, worst = 0;
  for (auto _ : state) {
    for (int mode = 1; mode <= 2; ++mode)
      for (int level = 1; level <= scene.levels(mode); ++level) {
        AutopilotResult r = runAutopilot(rt, mode, level);
        const Recording* rec = replay::lastRecording();
        if (!rec || r.seconds <= 0) continue;
        seconds += r.seconds;
        inputBytes += static_cast<double>(rec->inputBytes());
        wholeBytes += static_cast<double>(rec->encode().size());
        worst = std::max(worst, static_cast<double>(rec->inputBytes()) * 60.0 / r.seconds);
      }
  }
  state.counters["input_B_per_min"] = inputBytes * 60.0 / seconds;
  state.counters["worst_level_input_B_per_min"] = worst;
  state.counters["whole_B_per_min"] = wholeBytes * 60.0 / seconds;
}
BENCHMARK(BM_RecordingSizePerMinute)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
}  // namespace qv
