// The GL header of the browser build: WebGL2 through emscripten's OpenGL ES
// 3.0 headers, standing in for the desktop's function loader. The renderer
// is written against OpenGL 3.3 core; the few calls WebGL2 spells
// differently are mapped here, so the renderer itself stays one code base.
#pragma once

#include <GLES3/gl3.h>

namespace qv::webgl {

/// ES has no glDrawBuffer; a framebuffer with one attachment point takes the
/// same choice through glDrawBuffers.
inline void drawBuffer(GLenum buffer) {
  glDrawBuffers(1, &buffer);
}

/// A 24-bit depth texture takes its (empty) data as unsigned ints in ES;
/// desktop GL also accepts floats, which WebGL2 rejects.
inline void texImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
                       GLint border, GLenum format, GLenum type, const void* pixels) {
  if (internalFormat == GL_DEPTH_COMPONENT24 && type == GL_FLOAT) type = GL_UNSIGNED_INT;
  glTexImage2D(target, level, internalFormat, width, height, border, format, type, pixels);
}

/// The page's canvas has no alpha channel (an RGB8 drawing buffer, so the
/// page never shows through), and ES blits a multisampled picture only into
/// a buffer of the identical format: the smoothed 3D view's colour buffer is
/// made RGB8 to match, or the blit fails and the view stays black.
inline void renderbufferStorageMultisample(GLenum target, GLsizei samples, GLenum internalFormat,
                                           GLsizei width, GLsizei height) {
  if (internalFormat == GL_RGBA8) internalFormat = GL_RGB8;
  glRenderbufferStorageMultisample(target, samples, internalFormat, width, height);
}

/// The graphics the browser draws with, as the driver names it, or null
/// where the browser keeps that to itself (WebWindow.cpp).
const GLubyte* unmaskedRenderer();

/// WebGL answers GL_RENDERER with a mask ("WebKit WebGL"); the renderer picks
/// its edge smoothing by the real name (a software one such as SwiftShader
/// gets the post filter instead of four samples a pixel), so it is asked for
/// that where the browser tells it.
inline const GLubyte* getString(GLenum name) {
  if (name == GL_RENDERER)
    if (const GLubyte* real = unmaskedRenderer()) return real;
  return glGetString(name);
}

}  // namespace qv::webgl

#define glDrawBuffer ::qv::webgl::drawBuffer
#define glTexImage2D ::qv::webgl::texImage2D
#define glRenderbufferStorageMultisample ::qv::webgl::renderbufferStorageMultisample
#define glGetString ::qv::webgl::getString
