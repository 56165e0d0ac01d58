/*
 * Keeps input state between frames. setTouch adds or moves a touch by finger id, and endFrame ages
 * the touches, so it must run after the frame's readers.
 */
#include "platform/services/Input.h"

#include <algorithm>
#include <cmath>

namespace qv {

void Input::setTouch(int fingerId, TouchPhase phase, float x, float y) {
  auto it =
      std::find_if(touches_.begin(), touches_.end(), [&](const Touch& t) { return t.fingerId == fingerId; });
  if (it == touches_.end()) {
    // A finger's first report has no earlier position, so its movement is 0.
    touches_.push_back({fingerId, phase, x, y, 0, 0});
    return;
  }
  it->deltaX = x - it->x;
  it->deltaY = y - it->y;
  it->x = x;
  it->y = y;
  it->phase = phase;
}

void Input::endFrame() {
  // Erase first: the loop below overwrites the phases this test reads.
  std::erase_if(touches_, [](const Touch& t) {
    return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
  });
  for (Touch& t : touches_) {
    t.phase = TouchPhase::Stationary;
    t.deltaX = t.deltaY = 0;
  }
}

float Input::axis(const std::string& name) const {
  auto it = axes_.find(name);
  float device = it == axes_.end() ? 0.0f : it->second;
  auto sc = screenAxes_.find(name);
  // The device wins a tie: 0.5 against a screen value of -0.5 gives 0.5, against -0.8 gives -0.8.
  if (sc != screenAxes_.end() && std::fabs(sc->second) > std::fabs(device)) return sc->second;
  return device;
}

void Input::setScreenKey(const std::string& name, bool down) {
  if (down)
    screenKeys_.insert(name);
  else
    screenKeys_.erase(name);
}

void Input::clearScreenControls() {
  screenAxes_.clear();
  screenKeys_.clear();
}

void Input::setKey(const std::string& name, bool down) {
  if (down)
    keys_.insert(name);
  else
    keys_.erase(name);
}

}  // namespace qv
