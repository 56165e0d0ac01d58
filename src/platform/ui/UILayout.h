// Where every UI object of the live canvases lies on the screen.
//
// Canvases scale their 1280x720 reference layout to the window the way a
// phone layout does: one scale factor for both axes, matched to the width on
// windows narrower than the reference (portrait, 4:3) and to the height on
// wider ones (21:9). The whole reference rectangle then fits the window and
// the window is at least as large as the reference in reference units on both
// axes, so a control that lies on a 16:9 screen stays on screen at any aspect
// ratio, and controls pinned to opposite edges or the centre only move apart.
// Anchored controls keep their size relation and stick to their edges.
// Screen coordinates are pixels with the origin at the bottom left, as
// touches are.
#pragma once

#include <unordered_map>
#include <vector>

#include "platform/core/GameObject.h"
#include "platform/ui/UI.h"

namespace qv {

class Runtime;

struct ScreenRect {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  float width() const { return x1 - x0; }
  float height() const { return y1 - y0; }
  bool contains(float x, float y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
  ScreenRect intersect(const ScreenRect& o) const;
};

struct UIElement {
  GameObject* object = nullptr;
  ScreenRect rect;  ///< on screen, pixels
  ScreenRect clip;  ///< visible part (scroll views clip their content)
  ScreenRect area;  ///< where it may draw at all: the screen or its scroll view
  bool clipped = false;
  float alpha = 1;          ///< fades of animated ancestors (their graphic's alpha)
  float pixelsPerUnit = 1;  ///< reference units to pixels, animated scale included
  int canvasOrder = 0;
  /// False under an off toggle's check mark (its first child): not drawn, not touched.
  bool visible = true;
};

class UILayout {
 public:
  /// Lays out every active canvas for a screen of `width` x `height` pixels.
  void build(const Runtime& rt, int width, int height);

  /// In drawing order: canvases by sorting order, then the hierarchy, parents first.
  const std::vector<UIElement>& elements() const { return elements_; }
  const UIElement* find(const GameObject* o) const;
  /// Reference units to pixels.
  float scale() const { return scale_; }
  int width() const { return width_; }
  int height() const { return height_; }

  /// The canvas scale for a screen size and a reference resolution: the
  /// smaller of the width and height ratios.
  static float scaleFor(int width, int height, float refWidth = 1280, float refHeight = 720);

 private:
  void layout(GameObject* o, const ScreenRect& parent, float ppu, float alpha, const ScreenRect* clip,
              int order, bool visible);
  std::vector<UIElement> elements_;
  std::unordered_map<const GameObject*, size_t> index_;
  float scale_ = 1;
  int width_ = 0, height_ = 0;
};

}  // namespace qv
