/*
 * Draws a laid-out UI as batches of quads, in the order of the layout's elements, with later ones
 * on top. render() first finds the opaque panels, skips elements lying wholly beneath a later one,
 * and cuts plain rectangles around them. drawElement() turns what is left into calls of quad(),
 * which gathers vertices until the texture or shader variant changes and flush() has to send them.
 * Batch, current program and covers are members that render() sets up afresh, so the drawing
 * helpers work only within it. Positions are in pixels with y pointing up.
 */
#include "platform/gl/UIRenderer.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Asset.h"
#include "platform/gl/Icons.h"
#include "platform/gl/Shaders.h"

namespace qv {

namespace {

Color mul(Color a, Color b) {
  return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a};
}

float luminance(Color c) {
  return 0.299f * c.r + 0.587f * c.g + 0.114f * c.b;
}

}  // namespace

UIRenderer::~UIRenderer() {
  for (auto& [k, t] : icons_)
    if (t) glDeleteTextures(1, &t);
  if (white_) glDeleteTextures(1, &white_);
  if (vbo_) glDeleteBuffers(1, &vbo_);
  if (vao_) glDeleteVertexArrays(1, &vao_);
}

// The three programs share one vertex shader with fixed attribute locations, which is why a single
// vertex array serves them all. Needs a current GL context, and stops at the first program that
// fails to build.
bool UIRenderer::init(std::string* error) {
  if (!shapeProgram_.build(shaders::versioned(shaders::kUIVertex).c_str(),
                           shaders::versioned(shaders::kUIShapeFragment).c_str(), error))
    return false;
  if (!program_.build(shaders::versioned(shaders::kUIVertex).c_str(),
                      shaders::versioned(shaders::kUITexturedFragment).c_str(), error))
    return false;
  if (!flatProgram_.build(shaders::versioned(shaders::kUIVertex).c_str(),
                          shaders::versioned(shaders::kUIFlatFragment).c_str(), error))
    return false;
  const unsigned char px[4] = {255, 255, 255, 255};
  // Besides being a texture, its handle marks quads without a picture: quad() compares against it
  // to choose a shader that reads no texture.
  white_ = gl::makeTexture(1, 1, px);
  glGenVertexArrays(1, &vao_);
  glGenBuffers(1, &vbo_);
  glBindVertexArray(vao_);
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  const GLsizei stride = sizeof(Vertex);
  // Indices, component counts and offsets have to agree with the locations declared in kUIVertex
  // and with the order of fields in Vertex.
  auto attr = [&](GLuint index, int count, size_t offset) {
    glEnableVertexAttribArray(index);
    glVertexAttribPointer(index, count, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offset));
  };
  attr(0, 2, offsetof(Vertex, x));
  attr(1, 2, offsetof(Vertex, u));
  attr(2, 4, offsetof(Vertex, r));
  attr(3, 2, offsetof(Vertex, lx));
  attr(4, 4, offsetof(Vertex, kind));
  attr(5, 4, offsetof(Vertex, cx0));
  glBindVertexArray(0);
  return true;
}

// A name that gives no mask is stored as 0, so it is rasterised once and skipped from then on.
GLuint UIRenderer::icon(const std::string& name) {
  auto it = icons_.find(name);
  if (it != icons_.end()) return it->second;
  const int size = 128;
  std::vector<uint8_t> mask = rasterIcon(name, size);
  GLuint t = 0;
  if (!mask.empty()) {
    std::vector<uint8_t> rgba(mask.size() * 4, 255);
    // The colour stays white and the mask goes into alpha, so the vertex colour alone decides how
    // the glyph is tinted.
    for (size_t i = 0; i < mask.size(); ++i) rgba[i * 4 + 3] = mask[i];
    t = gl::makeTexture(size, size, rgba.data());
  }
  icons_[name] = t;
  return t;
}

// Appends one rectangle to the batch, flushing first if it can't share the pending draw call.
// Nearly transparent or empty quads are dropped before that, so they never break a batch. The
// angle is in degrees about the rectangle's centre, and the clip isn't turned with it.
void UIRenderer::quad(const ScreenRect& rect, const ScreenRect& clip, Color c, int kind, float radius,
                      GLuint tex, float angleDeg, float u0, float v0, float u1, float v1) {
  if (c.a <= 0.002f || rect.width() <= 0 || rect.height() <= 0 || clip.width() <= 0 || clip.height() <= 0)
    return;
  bool plain = !tex || tex == white_;
  // The flat shader tests no clip and so takes only unrotated rectangles; turned ones and curved
  // shapes need the shape shader.
  Pass pass = !plain ? Pass::Textured : kind == kFlat && angleDeg == 0 ? Pass::Flat : Pass::Shape;
  ScreenRect r = rect;
  ScreenRect shown = rect.intersect(clip);
  if (shown.width() <= 0 || shown.height() <= 0) return;
  // A plain rectangle is cut to its clip here, so its shader is the colour alone.
  if (pass == Pass::Flat) r = shown;
  // Pending quads have to go out before the state changes, or they would be drawn with the new
  // texture and out of order.
  if (tex != batchTex_ || pass != batchPass_) {
    flush();
    batchTex_ = tex;
    batchPass_ = pass;
  }
  coveredPixels_ += static_cast<double>(shown.width()) * shown.height();
  float cx = (r.x0 + r.x1) * 0.5f, cy = (r.y0 + r.y1) * 0.5f;
  // With y up, the negated angle turns clockwise: at 90 degrees the cosine is 0 and the sine -1,
  // so a point 10 to the right of the centre lands 10 below it. The local coordinates handed to
  // the shader stay unrotated, which lets corners and ellipses turn with the quad.
  float hw = r.width() * 0.5f, hh = r.height() * 0.5f;
  // Clockwise on screen for a positive angle, as the steering wheel turns.
  float ca = std::cos(-angleDeg * kDeg2Rad), sa = std::sin(-angleDeg * kDeg2Rad);
  auto vert = [&](float lx, float ly, float u, float v) {
    Vertex vx;
    vx.x = cx + lx * ca - ly * sa;
    vx.y = cy + lx * sa + ly * ca;
    vx.u = u;
    vx.v = v;
    vx.r = c.r, vx.g = c.g, vx.b = c.b, vx.a = c.a;
    vx.lx = lx, vx.ly = ly;
    vx.kind = static_cast<float>(kind), vx.radius = radius, vx.hw = hw, vx.hh = hh;
    vx.cx0 = clip.x0, vx.cy0 = clip.y0, vx.cx1 = clip.x1, vx.cy1 = clip.y1;
    return vx;
  };
  // Texture rows start at the top of the picture.
  Vertex a = vert(-hw, -hh, u0, v1), b = vert(hw, -hh, u1, v1), d = vert(hw, hh, u1, v0),
         e = vert(-hw, hh, u0, v0);
  // Two triangles sharing the diagonal from a to d.
  batch_.insert(batch_.end(), {a, b, d, a, d, e});
  ++quads_;
}

// Sends the batch in one draw call and empties it. The program and its uniforms are set only when
// the variant differs from the last one used; the texture is bound on each textured flush, since
// it can change while the program stays.
void UIRenderer::flush() {
  if (batch_.empty()) return;
  gl::Program& p = batchPass_ == Pass::Textured ? program_
                   : batchPass_ == Pass::Flat   ? flatProgram_
                                                : shapeProgram_;
  if (&p != current_) {
    p.use();
    glUniform2f(p.uniform("uScreen"), screenW_, screenH_);
    if (batchPass_ == Pass::Textured) glUniform1i(p.uniform("uTex"), 0);
    current_ = &p;
  }
  if (batchPass_ == Pass::Textured) glBindTexture(GL_TEXTURE_2D, batchTex_);
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(batch_.size() * sizeof(Vertex)), batch_.data(),
               GL_STREAM_DRAW);
  glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(batch_.size()));
  batch_.clear();
}

// Multiplies the image's colour by the button tints, the sprite's tint and the element's fade.
// opaqueInterior() and drawElement() both rely on it, so what is judged opaque is the colour that
// gets drawn.
Color UIRenderer::fillColor(const UIElement& e, const Image& img) {
  GameObject* o = e.object;
  Color c = img.color;
  if (auto* b = o->getComponent<Button>(); b && b->enabled()) c = mul(c, b->currentTint());
  if (auto* h = o->getComponent<HoldButton>(); h && h->enabled()) {
    if (!h->interactable)
      c = mul(c, {0.78f, 0.78f, 0.78f, 0.5f});
    else if (h->held)
      c = mul(c, {0.72f, 0.72f, 0.72f, 1});
  }
  if (const Sprite* sp = img.sprite.get()) c = mul(c, sp->tint);
  c.a *= e.alpha;
  return c;
}

// Finds a rectangle that the element's image is certain to fill with solid colour. It has to err
// on the small side: anything reported here is left undrawn beneath. `hides` is written only once
// the colour and shape qualify, so it means nothing when an earlier test returns false.
bool UIRenderer::opaqueInterior(const UIElement& e, ScreenRect* hides) {
  if (!e.visible) return false;
  auto* img = e.object->getComponent<Image>();
  if (!img || !img->enabled()) return false;
  // A turned wheel no longer fills its upright rectangle.
  if (auto* w = e.object->getComponent<SteeringWheel>(); w && w->enabled() && w->angle != 0) return false;
  if (fillColor(e, *img).a < 0.999f) return false;
  const Sprite* sp = img->sprite.get();
  Sprite::Shape shape = sp ? sp->shape : Sprite::Shape::Rect;
  const ScreenRect& r = e.rect;
  // How far in from each side the shape is solid: a rounded corner of
  // radius R leaves the rectangle R (1 - 1/sqrt 2) in, an ellipse the
  // rectangle through its points at 45 degrees; a pixel more for the
  // smoothed edge.
  const float cornerIn = 1.0f - std::sqrt(0.5f);
  float inX = 0, inY = 0;
  switch (shape) {
    case Sprite::Shape::Rect:
      break;
    case Sprite::Shape::RoundedRect: {
      // The factor has to match the corner radius in drawElement(). A 200 by 100 panel has a
      // radius of 20, so each side moves in by 20 * 0.293 + 1, about 6.9 pixels.
      float radius = 0.2f * std::min(r.width(), r.height());
      inX = inY = radius * cornerIn + 1;
      break;
    }
    case Sprite::Shape::Circle:
      // A circle 100 pixels across moves in by 50 * 0.293 + 1, about 15.6 pixels on each side.
      inX = r.width() * 0.5f * cornerIn + 1;
      inY = r.height() * 0.5f * cornerIn + 1;
      break;
    case Sprite::Shape::Icon:
      return false;
  }
  // What it covers is the part of its rectangle it may draw in.
  *hides = ScreenRect{r.x0 + inX, r.y0 + inY, r.x1 - inX, r.y1 - inY}.intersect(e.area);
  return hides->width() > 0 && hides->height() > 0;
}

// Pairs each cover with its index among the elements, because a cover hides only what is drawn
// before it. On an 800 by 600 layout the limit is 48000 square pixels: a solid 300 by 200 panel
// counts, a 200 by 200 one doesn't.
std::vector<std::pair<size_t, ScreenRect>> UIRenderer::covers(const UILayout& layout) const {
  const std::vector<UIElement>& all = layout.elements();
  // Opaque panels large enough to hide something worth skipping (a tenth of the screen).
  const float minArea = 0.1f * static_cast<float>(layout.width()) * static_cast<float>(layout.height());
  std::vector<std::pair<size_t, ScreenRect>> found;
  for (size_t i = 0; i < all.size(); ++i) {
    ScreenRect r;
    if (opaqueInterior(all[i], &r) && r.width() * r.height() >= minArea) found.emplace_back(i, r);
  }
  return found;
}

std::vector<ScreenRect> UIRenderer::opaqueCovers(const UILayout& layout) const {
  std::vector<ScreenRect> rects;
  for (const auto& [i, r] : covers(layout)) rects.push_back(r);
  return rects;
}

std::vector<bool> UIRenderer::hiddenElements(const UILayout& layout,
                                             const std::vector<std::pair<size_t, ScreenRect>>& covers,
                                             bool* screenCovered) const {
  const std::vector<UIElement>& all = layout.elements();
  std::vector<bool> hidden(all.size(), false);
  *screenCovered = false;
  // One cover has to span the whole layout by itself; several that do so together aren't
  // recognised.
  for (const auto& [i, r] : covers)
    if (r.x0 <= 0 && r.y0 <= 0 && r.x1 >= layout.width() && r.y1 >= layout.height()) *screenCovered = true;
  if (covers.empty()) return hidden;
  for (size_t i = 0; i < all.size(); ++i) {
    const UIElement& e = all[i];
    // An element draws around its rectangle at most: a label a little wider,
    // a slider's knob past its end. Its own size again on every side is ample.
    float mx = e.rect.width(), my = e.rect.height();
    ScreenRect reach =
        ScreenRect{e.rect.x0 - mx, e.rect.y0 - my, e.rect.x1 + mx, e.rect.y1 + my}.intersect(e.area);
    for (const auto& [j, c] : covers) {
      // Elements at or after the cover's own index are drawn with it or over it, so it can't hide
      // them.
      if (j <= i) continue;
      // The whole reach has to lie within a single cover. An element hidden only by two covers
      // side by side is still drawn, which costs time but not correctness.
      if (reach.x0 >= c.x0 && reach.y0 >= c.y0 && reach.x1 <= c.x1 && reach.y1 <= c.y1) {
        hidden[i] = true;
        break;
      }
    }
  }
  return hidden;
}

// Draws a flat rectangle minus the covers that come after it. Each cover splits the remaining
// pieces further, and the pieces never overlap, so a translucent colour isn't blended twice
// anywhere.
void UIRenderer::flatRectAroundCovers(size_t index, const ScreenRect& r, const ScreenRect& clip, Color c) {
  std::vector<ScreenRect> pieces{r.intersect(clip)}, next;
  for (const auto& [j, cover] : covers_) {
    if (j <= index) continue;
    next.clear();
    for (const ScreenRect& p : pieces) {
      // For a piece from (0, 0) to (100, 100) and a cover from (20, 30) to (120, 60), the overlap
      // ends at x = 100. That leaves 100 by 30 below, 100 by 40 above and 20 by 30 on the left;
      // the right band has no width and is dropped.
      ScreenRect overlap = p.intersect(cover);
      if (overlap.width() <= 0 || overlap.height() <= 0) {
        next.push_back(p);
        continue;
      }
      // What is left of the piece: the bands below and above the cover,
      // then left and right of it between them.
      const ScreenRect around[4] = {{p.x0, p.y0, p.x1, overlap.y0},
                                    {p.x0, overlap.y1, p.x1, p.y1},
                                    {p.x0, overlap.y0, overlap.x0, overlap.y1},
                                    {overlap.x1, overlap.y0, p.x1, overlap.y1}};
      for (const ScreenRect& a : around)
        if (a.width() > 0 && a.height() > 0) next.push_back(a);
    }
    pieces.swap(next);
  }
  for (const ScreenRect& p : pieces) quad(p, p, c, kFlat, 0, white_);
}

// Layers one element from the bottom up: its shape, the icon, a slider's knob, then the text. Only
// the shape and icon follow the steering wheel's angle.
void UIRenderer::drawElement(const UIElement& e, const UILayout& layout) {
  GameObject* o = e.object;
  const ScreenRect& r = e.rect;
  float angle = 0;
  if (auto* w = o->getComponent<SteeringWheel>(); w && w->enabled()) angle = w->angle;

  if (auto* img = o->getComponent<Image>(); img && img->enabled()) {
    // Fades and the sprite's tint are in it once: applying them here again
    // would square a half fade to a quarter.
    Color c = fillColor(e, *img);
    const Sprite* sp = img->sprite.get();
    Sprite::Shape shape = sp ? sp->shape : Sprite::Shape::Rect;
    float shortSide = std::min(r.width(), r.height());
    switch (shape) {
      case Sprite::Shape::Rect:
        // The cutting works on upright rectangles only, so a turned one is drawn whole. `drawing_`
        // is the index render() set for this element, and decides which covers lie above it.
        if (angle == 0)
          flatRectAroundCovers(drawing_, r, e.area, c);
        else
          quad(r, e.area, c, kFlat, 0, white_, angle);
        break;
      case Sprite::Shape::RoundedRect:
        quad(r, e.area, c, kRounded, 0.2f * shortSide, white_, angle);
        break;
      case Sprite::Shape::Circle:
        quad(r, e.area, c, kEllipse, 0, white_, angle);
        break;
      case Sprite::Shape::Icon:
        break;
    }
    if (sp && !sp->icon.empty()) {
      if (GLuint t = icon(sp->icon)) {
        Color ic;
        if (shape == Sprite::Shape::Icon) {
          ic = c;
        } else {
          // The glyph in a colour that stands out from its shape.
          ic = luminance(c) > 0.6f ? Color{0.12f, 0.12f, 0.14f, c.a} : Color{1, 1, 1, c.a};
        }
        // An icon on a shape keeps a margin: with a short side of 100 the glyph is 68 across,
        // while a sprite that is only an icon uses all 100.
        float inset = shape == Sprite::Shape::Icon ? 0.0f : 0.16f;
        float side = shortSide * (1 - 2 * inset);
        float cx = (r.x0 + r.x1) * 0.5f, cy = (r.y0 + r.y1) * 0.5f;
        ScreenRect g{cx - side * 0.5f, cy - side * 0.5f, cx + side * 0.5f, cy + side * 0.5f};
        quad(g, e.area, ic, kFlat, 0, t, angle);
      }
    }
  }

  // A slider's knob sits at the end of its fill, above it.
  if (GameObject* p = o->parent(); p && p->child(0) == o) {
    if (auto* s = p->getComponent<Slider>(); s && s->enabled()) {
      if (const UIElement* pe = layout.find(p)) {
        float d = pe->rect.height() * 1.5f;
        float x = r.x1, y = (pe->rect.y0 + pe->rect.y1) * 0.5f;
        Color knob{1, 1, 1, e.alpha * (s->interactable ? 1.0f : 0.5f)};
        // The dark disc goes first and is slightly larger, leaving a soft rim: a slider 20 high
        // gets a disc of 30 and a knob of 25.2.
        quad({x - d * 0.5f, y - d * 0.5f, x + d * 0.5f, y + d * 0.5f}, pe->area,
             Color{0, 0, 0, 0.25f * knob.a}, kEllipse, 0, white_);
        quad({x - d * 0.42f, y - d * 0.42f, x + d * 0.42f, y + d * 0.42f}, pe->area, knob, kEllipse, 0,
             white_);
      }
    }
  }

  if (auto* t = o->getComponent<Text>(); t && t->enabled() && drawTexts && !t->text.empty()) {
    TextStyle style;
    style.pixelSize = std::max(4.0f, t->fontSize * e.pixelsPerUnit);
    style.sizeScale = e.pixelsPerUnit;
    style.color = t->color;
    style.bold = t->bold;
    style.richText = t->richText;
    style.alignment = t->alignment;
    // A rectangle without width gives 0, which turns wrapping off.
    style.wrapWidth = std::max(0.0f, r.width());
    if (const TextCache::Entry* te = texts_.get(t, t->text, style)) {
      float w = static_cast<float>(te->width), h = static_cast<float>(te->height);
      float x0 = t->alignment == "left"    ? r.x0
                 : t->alignment == "right" ? r.x1 - w
                                           : (r.x0 + r.x1 - w) * 0.5f;
      float y0 = (r.y0 + r.y1 - h) * 0.5f;
      // Whole pixels keep the glyphs sharp.
      x0 = std::round(x0);
      y0 = std::round(y0);
      if (t->shadowColor.a > 0) {
        // The glyphs' alpha in the shadow's colour: a one-pixel edge all
        // round, then the drop shadow under it.
        Color sc{t->shadowColor.r, t->shadowColor.g, t->shadowColor.b, t->shadowColor.a * e.alpha};
        float d = std::max(1.0f, std::round(t->shadowDistance * e.pixelsPerUnit));
        const float edge[5][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}, {d, d}};
        // The shadow quads go into the batch before the text itself, so the glyphs end up on top;
        // all share one texture and so one batch.
        for (const auto& off : edge)
          quad({x0 + off[0], y0 + off[1], x0 + off[0] + w, y0 + off[1] + h}, e.area, sc, kFlat, 0,
               te->texture);
      }
      // The picture already holds the text's colours, so the tint is white and brings only the
      // alpha the raster left out.
      quad({x0, y0, x0 + w, y0 + h}, e.area, {1, 1, 1, t->color.a * e.alpha}, kFlat, 0, te->texture);
    }
  }
}

// Answers from the layout alone, without drawing or touching the state render() keeps.
bool UIRenderer::coversScreen(const UILayout& layout) const {
  bool covered = false;
  hiddenElements(layout, covers(layout), &covered);
  return covered;
}

// Draws the whole layout into the bound framebuffer. The size has to be in the same pixels as the
// layout's rectangles. Without a drawable area only the quad and skip counts are reset; the
// overdraw figure keeps its last value.
void UIRenderer::render(const UILayout& layout, int width, int height) {
  quads_ = 0;
  skipped_ = 0;
  if (width <= 0 || height <= 0) return;
  bool covered = false;
  // Kept in a member because flatRectAroundCovers() needs the same list, with the same indices,
  // while the elements are drawn.
  covers_ = covers(layout);
  std::vector<bool> hidden = hiddenElements(layout, covers_, &covered);
  coveredPixels_ = 0;
  glViewport(0, 0, width, height);
  // Order alone decides what is on top, so the depth test must not reject later quads.
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  // Colour is weighted by alpha, but alpha itself adds up as coverage: 0.5 over 0.5 gives 0.75,
  // where weighting it too would give only 0.5.
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  // Forces the first flush to bind its program and upload the screen size, as either may have
  // changed since the last call.
  current_ = nullptr;
  screenW_ = static_cast<float>(width);
  screenH_ = static_cast<float>(height);
  glActiveTexture(GL_TEXTURE0);
  glBindVertexArray(vao_);
  batchTex_ = white_;
  batchPass_ = Pass::Shape;
  const std::vector<UIElement>& all = layout.elements();
  for (size_t i = 0; i < all.size(); ++i) {
    if (!all[i].visible) continue;
    if (hidden[i]) {
      ++skipped_;  // under an opaque panel drawn later: no pixel of it would show
      continue;
    }
    drawing_ = i;
    drawElement(all[i], layout);
  }
  // The last batch has no later change of state to push it out.
  flush();
  // Average number of times a pixel is covered by the quads' clipped rectangles: 2 means twice the
  // screen's area. Turned quads count with their upright rectangle.
  overdraw_ = static_cast<float>(coveredPixels_ / (static_cast<double>(width) * height));
  glBindVertexArray(0);
  glDisable(GL_BLEND);
}

}  // namespace qv
