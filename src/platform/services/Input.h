// Input as a data model: touches, the primary mouse button, named axes,
// keys and the accelerometer. The window (or the driver) fills it each
// frame; game code reads it.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/math/Math.h"

namespace qv {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
  int fingerId = 0;
  TouchPhase phase = TouchPhase::Began;
  float x = 0, y = 0;            ///< pixels, origin bottom left
  float deltaX = 0, deltaY = 0;  ///< movement since the last frame, pixels
};

class Input {
 public:
  // Touches of this frame. Ended touches stay for one frame, then go.
  const std::vector<Touch>& touches() const { return touches_; }
  int touchCount() const { return static_cast<int>(touches_.size()); }
  void setTouch(int fingerId, TouchPhase phase, float x, float y);
  /// Drops ended touches and marks the rest stationary; call once per frame.
  void endFrame();

  /// The primary mouse button (a finger on the screen holds it down too).
  bool mouseButton() const { return mouseDown_ || !touches_.empty(); }
  void setMouseButton(bool down) { mouseDown_ = down; }

  /// The named axis: the device's value, or the on-screen controls' when
  /// that lies further from 0.
  float axis(const std::string& name) const;
  void setAxis(const std::string& name, float value) { axes_[name] = value; }

  /// Down when the device or the on-screen controls hold it.
  bool key(const std::string& name) const { return keys_.count(name) > 0 || screenKeys_.count(name) > 0; }
  void setKey(const std::string& name, bool down);

  /// What the on-screen controls add to the keyboard and controllers under
  /// editor controls (the pedals and the wheel under the mouse). The device's
  /// own values stay as they are; clearing the screen's brings them back.
  void setScreenAxis(const std::string& name, float value) { screenAxes_[name] = value; }
  void setScreenKey(const std::string& name, bool down);
  void clearScreenControls();

  /// Accelerometer in g; x is the sideways tilt.
  Vec3 acceleration() const { return accel_; }
  void setAcceleration(Vec3 a) { accel_ = a; }

  /// True when the game runs with desktop "editor" controls (keyboard axes),
  /// false for device controls (on-screen pedals and wheel).
  bool editorControls = false;

 private:
  std::vector<Touch> touches_;
  bool mouseDown_ = false;
  std::map<std::string, float> axes_;
  std::set<std::string> keys_;
  std::map<std::string, float> screenAxes_;
  std::set<std::string> screenKeys_;
  Vec3 accel_;
};

}  // namespace qv
