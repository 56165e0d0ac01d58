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
  /// The screen rectangles (pixels, y up) that opaque panels fill wholly,
  /// the large ones only: the 3D view need not be drawn under them.
  std::vector<ScreenRect> opaqueCovers(const UILayout& layout) const;
  /// Pixels of the screen the last frame's quads covered, over the screen's
  /// area (1 = the whole screen drawn over once).
  float overdraw() const { return overdraw_; }

 private:
  struct Vertex {
    float x, y, u, v;
    float r, g, b, a;
    float lx, ly;
    float kind, radius, hw, hh;
    float cx0, cy0, cx1, cy1;
  };
  enum Kind { kFlat = 0, kRounded = 1, kEllipse = 2 };
  /// Which program draws a quad: flat rectangles (clipped on the CPU), the
  /// other shapes in plain colour, and quads with a picture.
  enum class Pass { Flat, Shape, Textured };
  void quad(const ScreenRect& r, const ScreenRect& clip, Color c, int kind, float radius, GLuint tex,
            float angleDeg = 0, float u0 = 0, float v0 = 0, float u1 = 1, float v1 = 1);
  void flush();
  GLuint icon(const std::string& name);
  void drawElement(const UIElement& e, const UILayout& layout);
  /// The colour an image fills its shape with, fades and button states included.
  static Color fillColor(const UIElement& e, const Image& img);
  /// Where an unturned shape of one opaque colour hides what is under it
  /// (a rounded panel's rectangle less its corners, the square inside a
  /// circle), within the part it may draw in; false for anything else.
  static bool opaqueInterior(const UIElement& e, ScreenRect* hides);
  /// The large opaque interiors, each with its element's index.
  std::vector<std::pair<size_t, ScreenRect>> covers(const UILayout& layout) const;
  /// Per element (in drawing order): whether a later opaque panel hides all
  /// it could draw; `screenCovered` when one such panel fills the screen.
  std::vector<bool> hiddenElements(const UILayout& layout,
                                   const std::vector<std::pair<size_t, ScreenRect>>& covers,
                                   bool* screenCovered) const;
  /// A plain rectangle of element `index`, less the parts later opaque
  /// panels hide (a dimmer under a popup's window is drawn around it).
  void flatRectAroundCovers(size_t index, const ScreenRect& r, const ScreenRect& clip, Color c);

  TextCache& texts_;
  gl::Program program_;       ///< quads with a picture
  gl::Program shapeProgram_;  ///< quads in plain colour
  gl::Program flatProgram_;   ///< plain rectangles, already clipped
  gl::Program* current_ = nullptr;
  float screenW_ = 0, screenH_ = 0;
  GLuint vao_ = 0, vbo_ = 0, white_ = 0;
  std::map<std::string, GLuint> icons_;
  std::vector<Vertex> batch_;
  GLuint batchTex_ = 0;
  Pass batchPass_ = Pass::Shape;
  /// This frame's opaque interiors, for flatRectAroundCovers().
  std::vector<std::pair<size_t, ScreenRect>> covers_;
  size_t drawing_ = 0;  ///< index of the element being drawn
  double coveredPixels_ = 0;
  float overdraw_ = 0;
  int quads_ = 0;
  int skipped_ = 0;
};

}  // namespace qv
