#include "platform/ui/UILayout.h"

#include <algorithm>
#include <cmath>

#include "platform/animation/Animator.h"
#include "platform/core/Runtime.h"

namespace qv {

ScreenRect ScreenRect::intersect(const ScreenRect& o) const {
  ScreenRect r{std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)};
  if (r.x1 < r.x0) r.x1 = r.x0;
  if (r.y1 < r.y0) r.y1 = r.y0;
  return r;
}

float UILayout::scaleFor(int width, int height, float refWidth, float refHeight) {
  if (width <= 0 || height <= 0 || refWidth <= 0 || refHeight <= 0) return 1;
  // A mean of the two ratios would overflow the short axis: a 720x1280
  // window would get a 720-unit-wide canvas for a 1280-unit-wide layout.
  return std::min(width / refWidth, height / refHeight);
}

const UIElement* UILayout::find(const GameObject* o) const {
  auto it = index_.find(o);
  return it == index_.end() ? nullptr : &elements_[it->second];
}

void UILayout::build(const Runtime& rt, int width, int height) {
  elements_.clear();
  index_.clear();
  width_ = width;
  height_ = height;
  std::vector<std::pair<Canvas*, GameObject*>> canvases;
  for (const auto& root : rt.roots()) {
    GameObject* r = root.get();
    if (!r->activeInHierarchy()) continue;
    if (auto* c = r->getComponent<Canvas>(); c && c->enabled()) canvases.push_back({c, r});
  }
  std::stable_sort(canvases.begin(), canvases.end(), [](const auto& a, const auto& b) {
    return a.first->sortingOrder < b.first->sortingOrder;
  });
  for (auto& [canvas, obj] : canvases) {
    Vec3 ref = canvas->referenceResolution;
    scale_ = scaleFor(width, height, ref.x, ref.y);
    ScreenRect screen{0, 0, static_cast<float>(width), static_cast<float>(height)};
    UIElement e;
    e.object = obj;
    e.rect = screen;
    e.clip = screen;
    e.area = screen;
    e.pixelsPerUnit = scale_;
    e.canvasOrder = canvas->sortingOrder;
    elements_.push_back(e);
    for (int i = 0; i < obj->childCount(); ++i)
      layout(obj->child(i), screen, scale_, 1.0f, nullptr, canvas->sortingOrder, true);
  }
  index_.clear();
  for (size_t i = 0; i < elements_.size(); ++i) index_[elements_[i].object] = i;
}

namespace {

/// Whether an animator fades its own object's alpha in some state.
bool fadesItself(const Animator* a) {
  if (!a || !a->enabled() || !a->controller) return false;
  for (const auto& [name, clip] : a->controller->states)
    for (const AnimationTrack& tr : clip.tracks)
      if (tr.property == "alpha" && tr.path.empty()) return true;
  return false;
}

/// A graphic that its animator fades in and out fades everything under it,
/// as a group would. Any other graphic's alpha is its own colour only: a
/// half-clear backdrop leaves the texts and buttons on it at full strength.
float groupAlpha(GameObject* o) {
  if (!fadesItself(o->getComponent<Animator>())) return 1;
  if (auto* img = o->getComponent<Image>()) return img->color.a;
  if (auto* txt = o->getComponent<Text>()) return txt->color.a;
  return 1;
}

}  // namespace

void UILayout::layout(GameObject* o, const ScreenRect& parent, float ppu, float alpha, const ScreenRect* clip,
                      int order, bool visible) {
  if (!o->activeSelf()) return;
  ScreenRect r = parent;
  float px = (parent.x0 + parent.x1) * 0.5f, py = (parent.y0 + parent.y1) * 0.5f;
  // Its size and its offset from its anchors, and all under it, in larger
  // units on a portrait window: a full-screen panel so grows its contents
  // about the screen's centre, a corner read-out stays in its corner.
  if (auto* grow = o->getComponent<PortraitScale>(); grow && grow->enabled() && height_ > width_)
    ppu *= grow->factor;
  if (auto* ui = o->getComponent<UIRect>()) {
    float ax0 = parent.x0 + parent.width() * ui->anchorMin.x,
          ay0 = parent.y0 + parent.height() * ui->anchorMin.y;
    float ax1 = parent.x0 + parent.width() * ui->anchorMax.x,
          ay1 = parent.y0 + parent.height() * ui->anchorMax.y;
    float w = (ax1 - ax0) + ui->sizeDelta.x * ppu, h = (ay1 - ay0) + ui->sizeDelta.y * ppu;
    px = ax0 + (ax1 - ax0) * ui->pivot.x + ui->anchoredPosition.x * ppu;
    py = ay0 + (ay1 - ay0) * ui->pivot.y + ui->anchoredPosition.y * ppu;
    r = {px - w * ui->pivot.x, py - h * ui->pivot.y, px + w * (1 - ui->pivot.x), py + h * (1 - ui->pivot.y)};
    Vec3 s = o->localScale();
    if (s.x != 1 || s.y != 1) {
      // An animated scale grows the rectangle and everything in it about the pivot.
      r = {px + (r.x0 - px) * s.x, py + (r.y0 - py) * s.y, px + (r.x1 - px) * s.x, py + (r.y1 - py) * s.y};
      ppu *= std::sqrt(std::fabs(s.x * s.y));
    }
  }

  UIElement e;
  e.object = o;
  e.rect = r;
  e.alpha = alpha;
  e.pixelsPerUnit = ppu;
  e.canvasOrder = order;
  e.area = clip ? *clip : ScreenRect{0, 0, static_cast<float>(width_), static_cast<float>(height_)};
  e.clip = e.area.intersect(r);
  e.clipped = clip != nullptr;
  e.visible = visible;
  elements_.push_back(e);

  float childAlpha = alpha * groupAlpha(o);
  auto* scroll = o->getComponent<ScrollRect>();
  auto* toggle = o->getComponent<Toggle>();
  auto* slider = o->getComponent<Slider>();
  const ScreenRect* childClip = clip;
  ScreenRect scrollClip;
  if (scroll) {
    scrollClip = clip ? clip->intersect(r) : r;
    childClip = &scrollClip;
  }
  for (int i = 0; i < o->childCount(); ++i) {
    GameObject* c = o->child(i);
    size_t first = elements_.size();
    // A toggle's first child is its check mark, shown while the toggle is on.
    bool childVisible = visible && !(toggle && i == 0 && !toggle->isOn);
    layout(c, r, ppu, childAlpha, childClip, order, childVisible);
    if (slider && i == 0 && first < elements_.size()) {
      // A slider's first child is its fill, from the left edge to the value.
      float span = slider->maxValue - slider->minValue;
      float f = span != 0 ? clamp01((slider->value - slider->minValue) / span) : 0;
      UIElement& fill = elements_[first];
      fill.rect.x1 = fill.rect.x0 + (fill.rect.x1 - fill.rect.x0) * f;
      fill.clip = fill.area.intersect(fill.rect);
    }
    if (scroll && i == 0 && first < elements_.size()) {
      // The first child is the scrolled content: slide it so 1 shows its top
      // and 0 its bottom inside the view.
      const ScreenRect& content = elements_[first].rect;
      float range = std::max(0.0f, content.height() - r.height());
      float wantTop = r.y1 + (1 - scroll->verticalNormalizedPosition) * range;
      float dy = wantTop - content.y1;
      for (size_t k = first; k < elements_.size(); ++k) {
        UIElement& m = elements_[k];
        m.rect.y0 += dy;
        m.rect.y1 += dy;
        m.clip = scrollClip.intersect(m.rect);
      }
    }
  }
}

}  // namespace qv
