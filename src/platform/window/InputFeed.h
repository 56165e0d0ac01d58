// Turns the window's events into the runtime's input model once a frame:
// the mouse as touch 0 (so every touch control works with it), real touches
// as further touches, the keyboard and game controllers as the named axes
// "Horizontal" (A/D, arrows, left stick, d-pad) and "Vertical" (W/S, arrows,
// triggers, d-pad), keys by name ("Space", "W", ...; a controller's A button
// is "Space"), and the wheel as "Mouse ScrollWheel". A controller rumbles
// when the device vibrates.
#pragma once

#include <map>
#include <string>
#include <vector>

union SDL_Event;
typedef struct _SDL_GameController SDL_GameController;

namespace qv {

class Input;

/// A keyboard axis as desktop games smooth it: it rises toward a held
/// direction at `sensitivity` a second, falls back at `gravity` a second,
/// and jumps to 0 when the direction reverses.
struct KeyAxis {
  float value = 0;
  float sensitivity = 3;
  float gravity = 3;
  void step(float target, float dt);
};

class InputFeed {
 public:
  explicit InputFeed(Input& input);
  ~InputFeed();
  InputFeed(const InputFeed&) = delete;
  InputFeed& operator=(const InputFeed&) = delete;

  /// Takes one event. Sizes convert window points to framebuffer pixels.
  void handle(const SDL_Event& e, int windowW, int windowH, int drawableW, int drawableH);
  /// Hands this frame's input to the model; `dt` in real seconds.
  void beginFrame(float dt);
  /// Opens the controllers already plugged in (later ones open as they arrive).
  void openControllers();
  /// Rumbles every connected controller.
  void rumble(int milliseconds = 400);
  int controllerCount() const { return static_cast<int>(controllers_.size()); }
  /// Keys pressed since the last frame, by name (the window's shortcuts).
  std::vector<std::string> takePressedKeys();

  /// Stick travel ignored around the centre.
  static constexpr float kDeadZone = 0.2f;

 private:
  struct PendingTouch {
    float x = 0, y = 0;
    bool began = false, moved = false, ended = false;
    bool reportedBegin = false;
  };
  void touch(int finger, float x, float y, bool down, bool up);
  float controllerAxis(bool horizontal) const;

  Input& input_;
  std::map<int, PendingTouch> touches_;
  std::map<long long, int> fingerIds_;  ///< SDL finger id -> touch id (1, 2, ...)
  std::vector<SDL_GameController*> controllers_;
  KeyAxis horizontal_, vertical_;
  float wheel_ = 0;
  bool mouseDown_ = false;
  std::vector<std::string> pressed_;
};

}  // namespace qv
