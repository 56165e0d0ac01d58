// Draws the laid-out UI over the 3D view: panels and pictures with their
// colour and alpha (rounded and round shapes with smooth edges, icon glyphs
// on top), buttons in their colour state, held pedals darkened, the
// steering wheel turned, toggles, sliders with a knob, clipped scroll views
// and texts. Needs a current OpenGL 3.3 core context.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/gl/GLUtil.h"
#include "platform/gl/TextCache.h"
#include "platform/ui/UILayout.h"

namespace qv {

class UIRenderer {
 public:
  explicit UIRenderer(TextCache& texts) : texts_(texts) {}
  ~UIRenderer();
  bool init(std::string* error);
  void render(const UILayout& layout, int width, int height);
  /// Hides every text (tests compare a view with and without them).
  bool drawTexts = true;
  int quadCount() const { return quads_; }
  /// Elements left out last frame because an opaque panel drawn later hid them.
  int skippedCount() const { return skipped_; }
  /// Whether an opaque panel covers the whole screen (the 3D view under it
  /// need not be drawn).
  bool coversScreen(const UILayout& layout) const;

 private:
  struct Vertex {
    float x, y, u, v;
    float r, g, b, a;
    float lx, ly;
    float kind, radius, hw, hh;
    float cx0, cy0, cx1, cy1;
  };
  enum Kind { kFlat = 0, kRounded = 1, kEllipse = 2 };
  void quad(const ScreenRect& r, const ScreenRect& clip, Color c, int kind, float radius, GLuint tex,
            float angleDeg = 0, float u0 = 0, float v0 = 0, float u1 = 1, float v1 = 1);
  void flush();
  GLuint icon(const std::string& name);
  void drawElement(const UIElement& e, const UILayout& layout);
  /// The colour an image fills its shape with, fades and button states included.
  static Color fillColor(const UIElement& e, const Image& img);
  /// An untransformed rectangle of one opaque colour: nothing under it shows.
  static bool isOpaqueRect(const UIElement& e);
  /// Per element (in drawing order): whether a later opaque panel hides all
  /// it could draw; `screenCovered` when one such panel fills the screen.
  std::vector<bool> hiddenElements(const UILayout& layout, bool* screenCovered) const;

  TextCache& texts_;
  gl::Program program_;       ///< quads with a picture
  gl::Program shapeProgram_;  ///< quads in plain colour
  gl::Program* current_ = nullptr;
  float screenW_ = 0, screenH_ = 0;
  GLuint vao_ = 0, vbo_ = 0, white_ = 0;
  std::map<std::string, GLuint> icons_;
  std::vector<Vertex> batch_;
  GLuint batchTex_ = 0;
  int quads_ = 0;
  int skipped_ = 0;
};

}  // namespace qv
