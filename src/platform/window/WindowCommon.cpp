// What the desktop's and the browser's windows share: SDL's window with a GL
// context on it. Each platform's open() (Window.cpp, web/WebWindow.cpp) says
// which context it asks for and what it checks afterwards.
#include <SDL2/SDL.h>
#include <epoxy/gl.h>

#include "platform/window/Window.h"

namespace qv {

// Brings up video, then the window, then the context, as each needs the one before. On failure the
// unique_ptr destroys whatever was already made.
std::unique_ptr<Window> Window::create(const Request& r, std::string* error) {
  if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    if (error) *error = std::string("no display: ") + SDL_GetError();
    return nullptr;
  }
  // SDL reads these attributes when it creates the window and context, so they have to be set
  // first.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, r.glMajor);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, r.glMinor);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK,
                      r.glEs ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  // Desktop fullscreen covers the screen at its present resolution, without a change of display
  // mode.
  if (r.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  const int at = r.centred ? SDL_WINDOWPOS_CENTERED : SDL_WINDOWPOS_UNDEFINED;
  // The constructor is private, so make_unique cannot call it.
  std::unique_ptr<Window> w(new Window());
  w->window_ = SDL_CreateWindow(r.title.c_str(), at, at, r.width, r.height, flags);
  if (!w->window_) {
    // The reason is copied before the return runs the destructor, whose SDL calls could replace
    // it.
    if (error) *error = r.noWindow + std::string(": ") + SDL_GetError();
    return nullptr;
  }
  w->context_ = SDL_GL_CreateContext(w->window_);
  if (!w->context_) {
    if (error) *error = r.noContext + std::string(": ") + SDL_GetError();
    return nullptr;
  }
  SDL_GL_MakeCurrent(w->window_, w->context_);
  w->fullscreen_ = r.fullscreen;
  return w;
}

// Also runs for a window that create() gave up on, hence the null checks. The context goes before
// the window it was made for.
Window::~Window() {
  if (context_) SDL_GL_DeleteContext(context_);
  if (window_) SDL_DestroyWindow(window_);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void Window::drawableSize(int* width, int* height) const {
  SDL_GL_GetDrawableSize(window_, width, height);
}

void Window::windowSize(int* width, int* height) const {
  SDL_GetWindowSize(window_, width, height);
}

void Window::swap() {
  // In the browser the page presents the canvas when the frame's callback returns.
  SDL_GL_SwapWindow(window_);
}

void Window::toggleFullscreen() {
  fullscreen_ = !fullscreen_;
  // The flag 0 returns to an ordinary window.
  SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

std::string Window::glDescription() const {
  auto str = [](GLenum e) {
    // glGetString gives null on an error, and a std::string must not be built from null.
    const GLubyte* s = glGetString(e);
    return s ? std::string(reinterpret_cast<const char*>(s)) : std::string("?");
  };
  return str(GL_VENDOR) + " " + str(GL_RENDERER) + " " + str(GL_VERSION);
}

}  // namespace qv
