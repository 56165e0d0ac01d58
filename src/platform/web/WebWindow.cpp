// The game's window in the browser: the page's canvas with a WebGL2 context
// (OpenGL ES 3.0 to the renderer), sized to the page in CSS pixels and drawn
// at the device's pixel ratio, so text and edges stay crisp on a phone.
#include <SDL2/SDL.h>
#include <emscripten.h>
#include <epoxy/gl.h>  // WebGL2 through GLES3, with the calls it spells differently

#include "platform/window/Window.h"

namespace qv {

std::unique_ptr<Window> Window::open(const WindowOptions& o, std::string* error) {
  // Keys are read from the canvas, not the whole page: the page's own
  // controls (none today) keep theirs.
  SDL_SetHint(SDL_HINT_EMSCRIPTEN_KEYBOARD_ELEMENT, "#canvas");
  if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    if (error) *error = std::string("no display: ") + SDL_GetError();
    return nullptr;
  }
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  // The page decides the size: the canvas fills it, whatever was asked for.
  int width = EM_ASM_INT({ return Math.max(1, Math.floor(window.innerWidth)); });
  int height = EM_ASM_INT({ return Math.max(1, Math.floor(window.innerHeight)); });
  if (width <= 1 || height <= 1) {
    width = o.width;
    height = o.height;
  }
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  std::unique_ptr<Window> w(new Window());
  w->window_ = SDL_CreateWindow(o.title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width,
                                height, flags);
  if (!w->window_) {
    if (error) *error = std::string("cannot open the canvas: ") + SDL_GetError();
    return nullptr;
  }
  w->context_ = SDL_GL_CreateContext(w->window_);
  if (!w->context_) {
    if (error) *error = std::string("no WebGL2 in this browser: ") + SDL_GetError();
    return nullptr;
  }
  SDL_GL_MakeCurrent(w->window_, w->context_);
  // The browser shows each frame at its display's refresh.
  w->vsync_ = true;
  w->fullscreen_ = false;
  return w;
}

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
  // The browser presents the canvas when the frame's callback returns.
  SDL_GL_SwapWindow(window_);
}

void Window::toggleFullscreen() {
  fullscreen_ = !fullscreen_;
  SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

int Window::refreshRate() const {
  return 0;  // unknown to a page; the browser paces the frames
}

std::string Window::glDescription() const {
  auto str = [](GLenum e) {
    const GLubyte* s = glGetString(e);
    return s ? std::string(reinterpret_cast<const char*>(s)) : std::string("?");
  };
  return str(GL_VENDOR) + " " + str(GL_RENDERER) + " " + str(GL_VERSION);
}

namespace webgl {

const GLubyte* unmaskedRenderer() {
  // Asked once: the context is made once and keeps its graphics.
  static char name[256] = {0};
  static bool asked = false;
  if (!asked) {
    asked = true;
    EM_ASM(
        {
          var gl = GLctx;
          var ext = gl && gl.getExtension('WEBGL_debug_renderer_info');
          var s = ext && gl.getParameter(ext.UNMASKED_RENDERER_WEBGL);
          if (s) stringToUTF8(String(s), $0, $1);
        },
        name, static_cast<int>(sizeof name));
  }
  return name[0] ? reinterpret_cast<const GLubyte*>(name) : nullptr;
}

}  // namespace webgl
}  // namespace qv
