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
  Request r;
  r.title = o.title;
  // The page decides the size: the canvas fills it, whatever was asked for.
  r.width = EM_ASM_INT({ return Math.max(1, Math.floor(window.innerWidth)); });
  r.height = EM_ASM_INT({ return Math.max(1, Math.floor(window.innerHeight)); });
  if (r.width <= 1 || r.height <= 1) {
    r.width = o.width;
    r.height = o.height;
  }
  r.centred = false;
  r.glMajor = 3;
  r.glMinor = 0;
  r.glEs = true;
  r.noWindow = "cannot open the canvas";
  r.noContext = "no WebGL2 in this browser";
  std::unique_ptr<Window> w = create(r, error);
  if (!w) return nullptr;
  // The browser shows each frame at its display's refresh.
  w->vsync_ = true;
  return w;
}

int Window::refreshRate() const {
  return 0;  // unknown to a page; the browser paces the frames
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
