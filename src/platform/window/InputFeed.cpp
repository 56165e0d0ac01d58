/*
 * Gathers window events between frames and passes them to the input model once a frame. handle()
 * stores touches, wheel travel and pressed key names, but sets key states in the model at once.
 * beginFrame() then reports the stored touches and works out the axes, polling the keyboard and
 * controllers for their present state. The frame's events must therefore be handled before
 * beginFrame() runs.
 */
#include "platform/window/InputFeed.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>

#include "platform/services/Input.h"

namespace qv {

// Moves the value in a straight line and never past the target. With sensitivity 3 and dt 0.1,
// holding a key gives 0.3, 0.6, 0.9 and then exactly 1.
void KeyAxis::step(float target, float dt) {
  if (target == 0) {
    float d = gravity * dt;
    // The last part of the fall snaps to 0; a full step would overshoot and swing around the
    // centre.
    value = std::fabs(value) <= d ? 0.0f : value - d * (value > 0 ? 1.0f : -1.0f);
    return;
  }
  // A reversal starts from the centre within the same step: from 1 toward -1 with dt 0.1 the value
  // becomes -0.3.
  if (value != 0 && (value > 0) != (target > 0)) value = 0;
  float d = sensitivity * dt;
  value = std::fabs(target - value) <= d ? target : value + d * (target > value ? 1.0f : -1.0f);
}

InputFeed::InputFeed(Input& input) : input_(input) {}

InputFeed::~InputFeed() {
  for (SDL_GameController* c : controllers_) SDL_GameControllerClose(c);
}

void InputFeed::openControllers() {
  if (!SDL_WasInit(SDL_INIT_GAMECONTROLLER)) SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
  for (int i = 0; i < SDL_NumJoysticks(); ++i)
    if (SDL_IsGameController(i))
      if (SDL_GameController* c = SDL_GameControllerOpen(i)) controllers_.push_back(c);
}

void InputFeed::rumble(int ms) {
  for (SDL_GameController* c : controllers_)
    SDL_GameControllerRumble(c, 0xA000, 0xFFFF, static_cast<Uint32>(ms));
}

std::vector<std::string> InputFeed::takePressedKeys() {
  std::vector<std::string> out;
  // The swap leaves the list empty, so a press is handed out once.
  out.swap(pressed_);
  return out;
}

void InputFeed::touch(int finger, float x, float y, bool down, bool up) {
  PendingTouch& t = touches_[finger];
  t.x = x;
  t.y = y;
  if (down) {
    t = PendingTouch{x, y, true, false, false, false};
  } else if (up) {
    // The release is only marked here; the record stays until beginFrame() has reported the end.
    t.ended = true;
  } else {
    t.moved = true;
  }
}

void InputFeed::handle(const SDL_Event& e, int windowW, int windowH, int drawableW, int drawableH) {
  // Mouse positions come in window points: a 1280 wide window with 2560 pixels gives a factor of
  // 2. A window of size 0 falls back to 1 instead of dividing by zero.
  float sx = windowW > 0 ? static_cast<float>(drawableW) / windowW : 1;
  float sy = windowH > 0 ? static_cast<float>(drawableH) / windowH : 1;
  switch (e.type) {
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      // Touches arrive on their own; SDL's mouse copies of them are dropped.
      if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
      mouseDown_ = e.type == SDL_MOUSEBUTTONDOWN;
      // SDL counts y from the top, the touch model from the bottom: at 720 points and 1440 pixels
      // high, y 100 becomes 1440 - 200 = 1240.
      touch(0, e.button.x * sx, drawableH - e.button.y * sy, mouseDown_, !mouseDown_);
      break;
    case SDL_MOUSEMOTION:
      // Movement with no button held is hovering, which a touch cannot express.
      if (e.motion.which == SDL_TOUCH_MOUSEID || !mouseDown_) break;
      touch(0, e.motion.x * sx, drawableH - e.motion.y * sy, false, false);
      break;
    case SDL_MOUSEWHEEL:
      wheel_ += e.wheel.preciseY;
      break;
    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
    case SDL_FINGERMOTION: {
      long long fid = static_cast<long long>(e.tfinger.fingerId);
      auto it = fingerIds_.find(fid);
      int id;
      if (it == fingerIds_.end()) {
        // The lowest free touch id above the mouse's 0.
        id = 1;
        while (std::any_of(fingerIds_.begin(), fingerIds_.end(),
                           [&](const auto& kv) { return kv.second == id; }))
          ++id;
        fingerIds_[fid] = id;
      } else {
        id = it->second;
      }
      // Finger positions run from 0 to 1 across the window, so they scale by the pixel size
      // directly.
      float x = e.tfinger.x * drawableW, y = (1.0f - e.tfinger.y) * drawableH;
      touch(id, x, y, e.type == SDL_FINGERDOWN, e.type == SDL_FINGERUP);
      if (e.type == SDL_FINGERUP) fingerIds_.erase(fid);
      break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      std::string name = SDL_GetKeyName(e.key.keysym.sym);
      if (name.empty()) break;
      input_.setKey(name, e.type == SDL_KEYDOWN);
      // Key repeats are left out, so holding a shortcut key triggers it once.
      if (e.type == SDL_KEYDOWN && !e.key.repeat) pressed_.push_back(name);
      break;
    }
    case SDL_CONTROLLERDEVICEADDED:
      // On arrival the event's which is a device index; on removal it is an instance id, which is
      // why only the removal compares it directly.
      if (SDL_GameController* c = SDL_GameControllerOpen(e.cdevice.which)) {
        SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c));
        bool known = std::any_of(controllers_.begin(), controllers_.end(), [&](SDL_GameController* k) {
          return SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(k)) == id;
        });
        // A controller opened by openControllers() may be announced again. SDL then returns the
        // same handle with one more reference, and closing it gives back just that reference.
        if (known)
          SDL_GameControllerClose(c);
        else
          controllers_.push_back(c);
      }
      break;
    case SDL_CONTROLLERDEVICEREMOVED:
      std::erase_if(controllers_, [&](SDL_GameController* c) {
        if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c)) != e.cdevice.which) return false;
        SDL_GameControllerClose(c);
        return true;
      });
      break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
      bool down = e.type == SDL_CONTROLLERBUTTONDOWN;
      const char* name = nullptr;
      switch (e.cbutton.button) {
        case SDL_CONTROLLER_BUTTON_A:
          name = "Space";  // the brake, as on the keyboard
          break;
        case SDL_CONTROLLER_BUTTON_Y:
          name = "C";
          break;
        case SDL_CONTROLLER_BUTTON_X:
          name = "V";
          break;
        default:
          break;
      }
      // Buttons that stand for no key leave the name null and are skipped.
      if (!name) break;
      input_.setKey(name, down);
      if (down) pressed_.push_back(name);
      break;
    }
    default:
      break;
  }
}

float InputFeed::controllerAxis(bool horizontal) const {
  float best = 0;
  auto stick = [](Sint16 raw) {
    // The raw range reaches -32768, slightly beyond -1 after the division, hence the clamp.
    float v = std::clamp(raw / 32767.0f, -1.0f, 1.0f);
    float a = std::fabs(v);
    if (a < kDeadZone) return 0.0f;
    // Rescales the travel beyond the dead zone to 0..1, so the output does not jump at its edge:
    // 0.6 gives (0.6 - 0.2) / 0.8 = 0.5.
    return (a - kDeadZone) / (1 - kDeadZone) * (v > 0 ? 1.0f : -1.0f);
  };
  for (SDL_GameController* c : controllers_) {
    float v;
    if (horizontal) {
      v = stick(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX));
      // The d-pad overrides the stick with full deflection.
      if (SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_LEFT)) v = -1;
      if (SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_RIGHT)) v = 1;
    } else {
      float gas = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERRIGHT) / 32767.0f;
      float rev = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERLEFT) / 32767.0f;
      // The triggers work against each other: right at 1 and left at 0.4 give 0.6.
      v = std::clamp(gas - rev, -1.0f, 1.0f);
      // Up on the stick is negative in SDL's axis.
      float s = -stick(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY));
      if (std::fabs(s) > std::fabs(v)) v = s;
      if (SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_UP)) v = 1;
      if (SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_DOWN)) v = -1;
    }
    // The strongest deflection of the connected controllers wins; they are not added up.
    if (std::fabs(v) > std::fabs(best)) best = v;
  }
  return best;
}

void InputFeed::beginFrame(float dt) {
  for (auto it = touches_.begin(); it != touches_.end();) {
    PendingTouch& t = it->second;
    // The begin goes out alone, at the latest position, even if the finger has moved or lifted
    // since.
    if (t.began && !t.reportedBegin) {
      input_.setTouch(it->first, TouchPhase::Began, t.x, t.y);
      t.reportedBegin = true;
      t.moved = false;
      // A tap shorter than a frame still begins in one frame and ends in the next.
      ++it;
      continue;
    }
    // Movement in the same frame needs no report of its own, since the end carries the final
    // position.
    if (t.ended) {
      input_.setTouch(it->first, TouchPhase::Ended, t.x, t.y);
      it = touches_.erase(it);
      continue;
    }
    if (t.moved) input_.setTouch(it->first, TouchPhase::Moved, t.x, t.y);
    t.moved = false;
    ++it;
  }
  input_.setMouseButton(mouseDown_);

  // SDL updates this array while events are pumped. Scancodes name physical key positions, so the
  // movement keys keep their place on other keyboard layouts, unlike the key names in handle().
  const Uint8* keys = SDL_GetKeyboardState(nullptr);
  auto held = [&](SDL_Scancode a, SDL_Scancode b) { return keys[a] || keys[b]; };
  float h = (held(SDL_SCANCODE_D, SDL_SCANCODE_RIGHT) ? 1.0f : 0.0f) -
            (held(SDL_SCANCODE_A, SDL_SCANCODE_LEFT) ? 1.0f : 0.0f);
  float v = (held(SDL_SCANCODE_W, SDL_SCANCODE_UP) ? 1.0f : 0.0f) -
            (held(SDL_SCANCODE_S, SDL_SCANCODE_DOWN) ? 1.0f : 0.0f);
  horizontal_.step(h, dt);
  vertical_.step(v, dt);
  float ch = controllerAxis(true), cv = controllerAxis(false);
  // The larger deflection wins and the keyboard wins a tie, so a resting controller does not hold
  // back the keys.
  input_.setAxis("Horizontal", std::fabs(ch) > std::fabs(horizontal_.value) ? ch : horizontal_.value);
  input_.setAxis("Vertical", std::fabs(cv) > std::fabs(vertical_.value) ? cv : vertical_.value);
  // One notch reads 0.1, as desktop wheels do.
  input_.setAxis("Mouse ScrollWheel", wheel_ * 0.1f);
  // Wheel travel counts for one frame only; without the reset the axis would go on scrolling.
  wheel_ = 0;
}

}  // namespace qv
