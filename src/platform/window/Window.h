// The game's window: SDL2 with an OpenGL 3.3 core context, resizable,
// fullscreen on request, swapping with vertical sync when the driver offers it.
#pragma once

#include <memory>
#include <string>

struct SDL_Window;

namespace qv {

struct WindowOptions {
  int width = 1280, height = 720;  ///< window size in screen points
  bool fullscreen = false;
  bool vsync = true;
  std::string title = "Quorvel";
};

class Window {
 public:
  /// Opens the window and its GL context; null with a reason when there is no display.
  static std::unique_ptr<Window> open(const WindowOptions& options, std::string* error);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  SDL_Window* sdl() const { return window_; }
  /// The framebuffer size in pixels (larger than the window on high-density screens).
  void drawableSize(int* width, int* height) const;
  /// The window size in screen points (mouse coordinates).
  void windowSize(int* width, int* height) const;
  void swap();
  void toggleFullscreen();
  bool fullscreen() const { return fullscreen_; }
  bool vsync() const { return vsync_; }
  /// The display's refresh rate in Hz, 0 when unknown.
  int refreshRate() const;
  /// "vendor renderer version" of the GL driver.
  std::string glDescription() const;

 private:
  /// What the desktop's and the browser's windows differ in when they open.
  struct Request {
    std::string title;
    int width = 0, height = 0;  ///< screen points
    bool centred = true;        ///< else wherever the platform puts it
    bool fullscreen = false;
    int glMajor = 3, glMinor = 3;
    bool glEs = false;          ///< an OpenGL ES context (WebGL2) instead of core
    const char* noWindow = "";  ///< reasons given when a step fails
    const char* noContext = "";
  };
  /// Opens the window and makes its context current; the caller checks what it
  /// needs of the driver and sets the swap interval.
  static std::unique_ptr<Window> create(const Request& request, std::string* error);

  Window() = default;
  SDL_Window* window_ = nullptr;
  void* context_ = nullptr;
  bool fullscreen_ = false;
  bool vsync_ = false;
};

}  // namespace qv
