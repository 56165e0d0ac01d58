// A recorded level run: what the player (or the autopilot, or a script) did,
// frame by frame and physics step by physics step, compact enough to keep
// the best run of every level in the preference store.
//
// The simulation is deterministic, so the inputs alone reproduce a run: the
// frame times, the controls that reach the car at each physics step and the
// few button presses that change the run (pause, resume, speed mode, control
// scheme). Beside them a coarse pose track (ten samples a second) lets a
// ghost car follow the run without simulating it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/math/Math.h"

namespace qv {

/// The window hands the game its frame times in whole ticks of this many a
/// second (the remainder carries to the next frame): at a steady frame rate
/// the frame time then repeats exactly, and a recording's frames cost next
/// to nothing. 240 divides the common display rates' frame times evenly
/// enough that the game's clock never lags the wall by more than a tick.
constexpr float kFrameTicksPerSecond = 240.0f;

/// The car turns its wheels in steps of 1/64 degree (far below what a
/// player can feel): a steering angle is then a small whole number of ticks,
/// and a wheel turning smoothly costs a byte or so a physics step.
constexpr float kSteerTicksPerDegree = 64.0f;

/// The presses that change a run besides the controls the car reads.
/// The app losing or regaining focus counts too: it stops the game's time.
enum class RunAction : uint8_t {
  Pause = 1,
  Resume = 2,
  AdjustSpeed = 3,
  ChangeControl = 4,
  FocusLost = 5,
  FocusGained = 6
};

/// One frame as the level run saw it.
struct FrameSample {
  float dt_s = 0;                        ///< the unscaled frame time handed to the runtime
  float axisValue = 0;                   ///< the button steering target, -1..1
  bool away = false;                     ///< out of focus or behind a full-screen video: the clock stands
  std::vector<RunAction> actionsBefore;  ///< pressed between the previous frame and this one
};

/// The controls that reached the car at one physics step.
struct CarControls {
  float drive = 0;          ///< GetSpeed: +1 forward, -1 reverse, 0 none (an axis under the keys)
  bool speedPress = false;  ///< SpeedPress: the torque target is the higher one
  bool brake = false;       ///< GetBrake
  float steer_deg = 0;      ///< GetLR, degrees
  /// The steering came from the button smoothing of the level run, which a
  /// replay rebuilds from the frames: the angle itself is not stored.
  bool steerFromButtons = false;
};

/// A ghost's pose at one moment of the run's clock.
struct PoseSample {
  float t_s = 0;  ///< the level clock
  Vec3 position;
  Quat rotation;
};

struct RecordingHeader {
  static constexpr uint8_t kFormatVersion = 1;
  uint8_t formatVersion = kFormatVersion;
  std::string build;         ///< buildVersion() of the game that recorded it
  uint64_t contentHash = 0;  ///< contentHash() of the content it ran on
  int32_t mode = 1, level = 1, car = 0;
  int32_t controlScheme = 0;  ///< Control at the start
  int32_t speedMode = 0;      ///< Setspeed at the start
  // The outcome, as recorded: a best run is chosen by it without replaying.
  bool completed = false, failed = false;
  float seconds = 0;  ///< the level clock at the end
};

/// Writes the three streams as they happen, run-length coded: a frame or a
/// step equal to the one before costs nothing until the run of equal ones
/// ends. Reading decodes them whole.
class Recording {
 public:
  RecordingHeader header;

  // ---- writing ----
  void addFrame(const FrameSample& f);
  void addStep(const CarControls& c);
  void addPose(const PoseSample& p);
  /// Closes the open runs; call before encode() and before reading.
  void finish();

  // ---- reading (after finish or decode) ----
  struct Tape {
    std::vector<FrameSample> frames;
    std::vector<CarControls> steps;
    std::vector<PoseSample> poses;
  };
  /// The streams decoded; empty streams on damaged bytes.
  Tape tape() const;

  // ---- bytes ----
  std::string encode() const;
  /// Empty on bytes that are not a whole recording of this format; the
  /// reason goes to `error`.
  static std::optional<Recording> decode(const std::string& bytes, std::string* error = nullptr);
  /// The size of the input streams alone (frames and steps), bytes.
  size_t inputBytes() const { return frameBytes_.size() + stepBytes_.size(); }

 private:
  std::string frameBytes_, stepBytes_, poseBytes_;
  // The open runs: the last record written and how often it repeats since.
  FrameSample lastFrame_;
  uint32_t frameRun_ = 0;
  uint8_t frameCode_ = 0;
  std::string framePayload_;
  CarControls lastStep_;
  int64_t lastSteerTicks_ = 0;  ///< the steering the step stream last coded, in ticks
  uint32_t stepRun_ = 0;
  uint8_t stepCode_ = 0;
  std::string stepPayload_;
  PoseSample lastPose_;
  int32_t lastQuant_[8] = {};  ///< the last pose in its stored units
  void flushFrameRun();
  void flushStepRun();
};

/// The pose at clock time t, between the two samples around it (the first
/// before the track, the last after it); none on an empty track.
std::optional<PoseSample> poseAt(const std::vector<PoseSample>& track, float t_s);

/// The preference store holds texts: recordings go in as base64.
std::string toBase64(const std::string& bytes);
std::optional<std::string> fromBase64(const std::string& text);

/// QUORVEL_VERSION and the fingerprint of the simulation's source code: a
/// change to the physics or the game rules makes old recordings unplayable.
std::string buildVersion();

}  // namespace qv
