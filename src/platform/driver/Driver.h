// The automation driver: runs the game headless from a script, one command
// a line, and answers with one JSON object a line. Frames advance only when
// a command says so, at a fixed frame rate, so every run is deterministic.
//
// Commands:
//   load NAME|INDEX            load a scene, run up to the start of its first frame
//   frames N | seconds S | fps N
//   get EXPR | set EXPR VALUE  VALUE read by the value grammar content uses
//                              (ValueJson.h), refused outside the field's range
//   describe CLASS             fields (types, units, ranges), class-wide
//                              values (and what they hold), operations; for
//                              an asset kind (Material, ...) its file too
//   call CLASS.OPERATION [ARG]
//   press EXPR                 click a button as a tap would
//   pref get KEY | pref set KEY int|float|text VALUE | pref del KEY | pref dump
//   key NAME down|up | axis NAME VALUE | accel X Y Z (g)
//   touch ID began|moved|stationary|ended X Y | focus on|off
//   log | events | sounds      what was said, sent and played since last asked
//                              (the latest ones kept; {"dropped": N, "of": WHAT}
//                              first when more were let go unread)
//   clock ISO-LOCAL-TIME | clock +HOURS   the device's local clock
//   controls device|editor     on-screen controls (the default) or keyboard axes
// and those the game adds through `extension` (the ad commands, which act on
// the scriptable ad networks: addAdCommands in ads/AdDriverCommands.h):
//   ad video loaded|failed|earned|closed   events of the current rewarded video
//   ad fallback ready|unready|finished|skipped|failed   the fallback network
//   ad thread on|off           deliver the following ad events from another thread
//   ad banners fill|nofill     whether banner loads succeed
//
// EXPR: CLASS.FIELD (latest live instance), CLASS::FIELD (class-wide) or
// @NAME (first active object so named), then steps .FIELD, /N (child N or
// list element N), #TYPE (component), and a final :PROP of an object.
#pragma once

#include <functional>
#include <iosfwd>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "platform/core/Runtime.h"

namespace qv {

struct DriverError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class Driver {
 public:
  Driver(Runtime& rt, std::ostream& out);

  /// Runs a whole script. Returns 0, or 1 after printing the first error.
  int run(std::istream& script);
  /// Runs one command line; throws DriverError.
  void execute(const std::string& line);

  /// Evaluates an expression to a value (tests use it directly).
  Value evaluate(const std::string& expr);
  /// Extra commands added by whoever makes the driver (the app adds the ads'
  /// "ad" commands, the browser its page commands); return false if unknown.
  std::function<bool(const std::string& verb, const std::string& rest)> extension;

  float fps() const { return fps_; }
  void advanceFrames(int n);
  /// Called after each frame a command advances (a window draws and shows it
  /// there); the game's clock stays the driver's, so the run is the same with
  /// or without it.
  std::function<void()> afterFrame;

  /// The longest script line read; a longer one ends the run with an error.
  size_t maxLineBytes = 1 << 20;
  /// The most frames one `frames` or `seconds` command may advance (an hour
  /// of play at 60 frames a second by default).
  long long maxFramesPerCommand = 60 * 60 * 60;
  /// The frame rates `fps` accepts, in frames a second.
  static constexpr float kMinFps = 1;
  static constexpr float kMaxFps = 1000;

 private:
  void emit(const nlohmann::json& j);
  void assign(const std::string& expr, const std::string& valueText);
  void press(const std::string& expr);
  void prefCommand(const std::string& rest);
  void callCommand(const std::string& rest);
  void touchCommand(const std::string& rest);
  void clockCommand(const std::string& rest);

  Runtime& rt_;
  std::ostream& out_;
  float fps_ = 60;
};

/// A text value of a script: "quoted" (with \" and \\ escapes) or a bare word.
std::string unquote(const std::string& s);

}  // namespace qv
