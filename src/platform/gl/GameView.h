// Everything that draws a frame of the game: the 3D view, then the UI over
// it, with the poses interpolated between physics steps. Needs a current
// OpenGL 3.3 core context for init() and draw().
#pragma once

#include <memory>
#include <string>

#include "platform/gl/SceneRenderer.h"
#include "platform/gl/TextCache.h"
#include "platform/gl/TextRaster.h"
#include "platform/gl/UIRenderer.h"
#include "platform/render/PoseInterpolation.h"
#include "platform/ui/UILayout.h"

namespace qv {

class Runtime;

class GameView {
 public:
  explicit GameView(Runtime& rt);
  ~GameView();
  GameView(const GameView&) = delete;
  GameView& operator=(const GameView&) = delete;

  /// Compiles shaders, finds the fonts. A missing font only disables texts
  /// (said once in `warning`); anything else fails with `error`.
  bool init(std::string* error, std::string* warning);
  /// Lays out the UI for the drawable size (call before input and the frame).
  void layout(int width, int height);
  /// Draws the current state of the runtime into the current framebuffer.
  void draw(int width, int height);

  UILayout& uiLayout() { return layout_; }
  SceneRenderer& scene() { return scene_; }
  UIRenderer& ui() { return ui_; }
  PoseInterpolator& poses() { return poses_; }

 private:
  Runtime& rt_;
  TextRaster raster_;
  TextCache texts_;
  SceneRenderer scene_;
  UIRenderer ui_;
  UILayout layout_;
  PoseInterpolator poses_;
  int lastScene_ = -2;
};

}  // namespace qv
