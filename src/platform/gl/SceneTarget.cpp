/*
 * Draws a frame off screen and carries it into framebuffer 0 with its edges smoothed. init() fixes
 * the smoothing mode; then each frame runs begin(), the caller's drawing and finish(), with the GL
 * context current. begin() goes through make() only when there is no framebuffer or the size
 * differs, and make() records the size that finish() later copies. If make() fails the mode drops
 * to None, and from then on begin() returns false and finish() returns at once.
 */
#include "platform/gl/SceneTarget.h"

#include <algorithm>

#include "platform/gl/Shaders.h"

namespace qv::gl {

SceneTarget::~SceneTarget() {
  release();
  // Kept out of release(), which also runs on every resize, because this object does not depend on
  // the size.
  if (emptyVao_) glDeleteVertexArrays(1, &emptyVao_);
}

EdgeSmoothing SceneTarget::suitedTo(const std::string& name) {
  // Matches a case-sensitive substring anywhere in the name; an unknown or empty name falls
  // through to multisampling.
  for (const char* software : {"llvmpipe", "softpipe", "SwiftShader", "swrast"})
    if (name.find(software) != std::string::npos) return EdgeSmoothing::PostFilter;
  return EdgeSmoothing::Multisample;
}

bool SceneTarget::init(EdgeSmoothing smoothing, std::string* error) {
  smoothing_ = smoothing;
  if (smoothing_ == EdgeSmoothing::PostFilter) {
    if (!filter_.build(shaders::versioned(shaders::kPostVertex).c_str(),
                       shaders::versioned(shaders::kPostFragment).c_str(), error))
      return false;
    // A core profile refuses to draw without a vertex array bound, even when no attributes are
    // read.
    glGenVertexArrays(1, &emptyVao_);
  }
  return true;
}

void SceneTarget::release() {
  if (color_) glDeleteRenderbuffers(1, &color_);
  if (colorTex_) glDeleteTextures(1, &colorTex_);
  if (depth_) glDeleteRenderbuffers(1, &depth_);
  if (fbo_) glDeleteFramebuffers(1, &fbo_);
  // The zeros matter: begin() and finish() test fbo_, and make() picks the colour attachment by
  // whether color_ is set.
  color_ = colorTex_ = depth_ = fbo_ = 0;
  width_ = height_ = samples_ = 0;
}

bool SceneTarget::make(int width, int height) {
  release();
  int samples = 0;
  if (smoothing_ == EdgeSmoothing::Multisample) {
    GLint maxSamples = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    samples = std::min(multisamples, static_cast<int>(maxSamples));
    // One sample would smooth nothing. With 4 asked for and a limit of 8 this goes on with 4; a
    // limit of 1 fails here.
    if (samples <= 1) return false;
  }
  glGenFramebuffers(1, &fbo_);
  glGenRenderbuffers(1, &depth_);
  glBindRenderbuffer(GL_RENDERBUFFER, depth_);
  if (samples > 0) {
    // Depth and colour need the same sample count, or the framebuffer is incomplete.
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH_COMPONENT24, width, height);
    glGenRenderbuffers(1, &color_);
    glBindRenderbuffer(GL_RENDERBUFFER, color_);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, width, height);
  } else {
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    glGenTextures(1, &colorTex_);
    glBindTexture(GL_TEXTURE_2D, colorTex_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // The filter reads whole pixels.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  }
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
  if (color_)
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color_);
  else
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colorTex_, 0);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_);
  bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (!complete) {
    release();
    return false;
  }
  width_ = width;
  height_ = height;
  samples_ = samples;
  return true;
}

bool SceneTarget::begin(int width, int height) {
  // An empty size leaves the mode alone, so smoothing resumes once the size is positive again.
  if (smoothing_ == EdgeSmoothing::None || width <= 0 || height <= 0) return false;
  if ((!fbo_ || width != width_ || height != height_) && !make(width, height)) {
    smoothing_ = EdgeSmoothing::None;  // plain edges rather than no picture
    return false;
  }
  glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
  return true;
}

void SceneTarget::finish(PixelRect skip) {
  if (!fbo_ || smoothing_ == EdgeSmoothing::None) return;
  // The view in up to four bands around the part the UI hides: below it,
  // above it, and left and right of it between those.
  PixelRect parts[4] = {{0, 0, width_, height_}};
  int count = 1;
  // Clamped to the view: in 800 by 600, a skip of (-10, 0) to (900, 100) becomes (0, 0) to (800,
  // 100), and only the band above it is non-empty. A skip over the whole view leaves count at 0,
  // so nothing is copied.
  skip = {std::max(skip.x0, 0), std::max(skip.y0, 0), std::min(skip.x1, width_), std::min(skip.y1, height_)};
  if (!skip.empty()) {
    count = 0;
    const PixelRect around[4] = {{0, 0, width_, skip.y0},
                                 {0, skip.y1, width_, height_},
                                 {0, skip.y0, skip.x0, skip.y1},
                                 {skip.x1, skip.y0, width_, skip.y1}};
    for (const PixelRect& a : around)
      if (!a.empty()) parts[count++] = a;
  }
  if (smoothing_ == EdgeSmoothing::Multisample) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    for (int i = 0; i < count; ++i) {
      const PixelRect& p = parts[i];
      // Source and destination rectangles match because a multisample resolve cannot scale.
      glBlitFramebuffer(p.x0, p.y0, p.x1, p.y1, p.x0, p.y0, p.x1, p.y1, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return;
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, width_, height_);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  glDepthMask(GL_FALSE);
  filter_.use();
  glUniform1i(filter_.uniform("uScene"), 0);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, colorTex_);
  glBindVertexArray(emptyVao_);
  // Testing count alone is not enough: a skip along one full side leaves a single band that still
  // has to be cut out.
  if (count > 1 || !skip.empty()) glEnable(GL_SCISSOR_TEST);
  for (int i = 0; i < count; ++i) {
    const PixelRect& p = parts[i];
    if (count > 1 || !skip.empty()) glScissor(p.x0, p.y0, p.x1 - p.x0, p.y1 - p.y0);
    // Every band draws the same three vertices; the scissor alone limits which pixels are
    // filtered.
    glDrawArrays(GL_TRIANGLES, 0, 3);
  }
  glDisable(GL_SCISSOR_TEST);
  glBindVertexArray(0);
  // The depth mask also governs glClear, so leaving it off would block the next depth clear. Depth
  // test, blending and culling stay disabled for the caller to set again.
  glDepthMask(GL_TRUE);
}

}  // namespace qv::gl
