/*
 * Opens the desktop's window through the shared create(), then checks the driver's version and
 * sets the swap interval, both of which need the context that create() made current.
 */
#include "platform/window/Window.h"

#include <SDL2/SDL.h>
#include <epoxy/gl.h>

namespace qv {

std::unique_ptr<Window> Window::open(const WindowOptions& o, std::string* error) {
  Request r;
  r.title = o.title;
  r.width = o.width;
  r.height = o.height;
  r.fullscreen = o.fullscreen;
  r.noWindow = "cannot open a window";
  r.noContext = "no OpenGL 3.3 core context";
  std::unique_ptr<Window> w = create(r, error);
  if (!w) return nullptr;
  // epoxy gives ten times the major version plus the minor, so 3.3 reads 33. Returning null
  // destroys the window again.
  if (epoxy_gl_version() < 33) {
    if (error)
      *error = "OpenGL 3.3 is needed, the driver offers " + std::to_string(epoxy_gl_version() / 10) + "." +
               std::to_string(epoxy_gl_version() % 10);
    return nullptr;
  }
  if (o.vsync) {
    // Adaptive sync first (a late frame tears instead of waiting a whole refresh).
    w->vsync_ = SDL_GL_SetSwapInterval(-1) == 0 || SDL_GL_SetSwapInterval(1) == 0;
  } else {
    SDL_GL_SetSwapInterval(0);
  }
  return w;
}

int Window::refreshRate() const {
  SDL_DisplayMode mode;
  int display = SDL_GetWindowDisplayIndex(window_);
  // WindowPlay::pace() takes 0 as a display it cannot follow.
  if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0) return 0;
  return mode.refresh_rate;
}

}  // namespace qv
