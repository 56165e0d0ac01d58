// Where the 3D view is drawn before the UI goes on top, with its triangle
// edges smoothed one of two ways:
//  - multisampling: a multisampled colour and depth framebuffer resolved
//    into the window's; the best edges, cheap on a graphics card;
//  - a post filter: the view drawn into a texture, then copied to the window
//    through an edge-smoothing filter; a fraction of the cost on a software
//    renderer (Mesa's llvmpipe, a browser's SwiftShader), where four samples
//    a pixel double the frame's cost.
// The UI's shapes smooth their own edges in their shader, at one sample a
// pixel. Everything here is in both OpenGL 3.3 and WebGL2.
#pragma once

#include <epoxy/gl.h>

#include <string>

#include "platform/gl/GLUtil.h"

namespace qv::gl {

enum class EdgeSmoothing { None, Multisample, PostFilter };

/// Whole pixels of the framebuffer, y up, x1 and y1 past the last one.
struct PixelRect {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool empty() const { return x1 <= x0 || y1 <= y0; }
};

class SceneTarget {
 public:
  SceneTarget() = default;
  ~SceneTarget();
  SceneTarget(const SceneTarget&) = delete;
  SceneTarget& operator=(const SceneTarget&) = delete;

  /// The smoothing that suits a GL renderer ("llvmpipe (LLVM 15 ...)").
  static EdgeSmoothing suitedTo(const std::string& rendererName);

  /// Compiles the filter; false with a reason on failure.
  bool init(EdgeSmoothing smoothing, std::string* error);
  /// Binds the target for a frame of this size, (re)making it when the size
  /// changed. False when there is no target (EdgeSmoothing::None, or the
  /// driver refused it): the caller draws into the window's framebuffer.
  bool begin(int width, int height);
  /// Puts the view into the window's framebuffer (resolved or filtered) and
  /// binds that; all of it but `skip`, a part the UI hides.
  void finish(PixelRect skip = {});
  EdgeSmoothing smoothing() const { return smoothing_; }
  /// Samples a pixel while multisampling, else 0.
  int samples() const { return samples_; }
  int multisamples = 4;  ///< asked for; clamped to what the driver offers

 private:
  bool make(int width, int height);
  void release();

  EdgeSmoothing smoothing_ = EdgeSmoothing::None;
  Program filter_;
  GLuint emptyVao_ = 0;
  GLuint fbo_ = 0, color_ = 0, colorTex_ = 0, depth_ = 0;
  int width_ = 0, height_ = 0, samples_ = 0;
};

}  // namespace qv::gl
