/*
 * Turns each frame's touches into control state through a list of captures, at most one per
 * finger. process() first releases controls that went inactive, then sends a Began touch to
 * begin(), which picks the control, and later phases to move() or end() with that finger's
 * capture. letGo() undoes a held state without clicking, for touches that are broken off. Captures
 * hold Refs, so the methods check that the control still exists before using it.
 */
#include "platform/ui/UIPointer.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Runtime.h"
#include "platform/services/Input.h"

namespace qv {

namespace {

/// The finger's angle about a point, degrees, 0 straight up, positive clockwise.
float fingerAngle(const ScreenRect& r, float x, float y) {
  float cx = (r.x0 + r.x1) * 0.5f, cy = (r.y0 + r.y1) * 0.5f;
  // x goes first into atan2 so that 0 points up and angles grow clockwise: a finger 10 to the
  // right of the centre and level with it gives atan2(10, 0), or 90 degrees.
  return std::atan2(x - cx, y - cy) * kRad2Deg;
}

bool nearCentre(const ScreenRect& r, float x, float y) {
  float cx = (r.x0 + r.x1) * 0.5f, cy = (r.y0 + r.y1) * 0.5f;
  float radius = std::min(r.width(), r.height()) * 0.5f;
  float dx = x - cx, dy = y - cy;
  // Angles near the hub jump wildly with tiny moves.
  return dx * dx + dy * dy < (0.12f * radius) * (0.12f * radius);
}

bool isTarget(const UIElement& e, float x, float y) {
  if (!e.clip.contains(x, y) || e.rect.width() <= 0 || e.rect.height() <= 0) return false;
  GameObject* o = e.object;
  float u = (x - e.rect.x0) / e.rect.width(), v = (y - e.rect.y0) / e.rect.height();
  // An enabled picture decides alone: where its hitTest() says no, a control on the same object is
  // not reached through its rectangle either.
  if (auto* img = o->getComponent<Image>(); img && img->enabled()) return img->hitTest(u, v);
  // A control without a picture still takes touches on its rectangle.
  return o->getComponent<Button>() || o->getComponent<HoldButton>() || o->getComponent<Toggle>() ||
         o->getComponent<Slider>() || o->getComponent<SteeringWheel>();
}

bool interactable(Component* c) {
  if (!c->enabled()) return false;
  if (auto* b = dynamic_cast<Button*>(c)) return b->interactable;
  if (auto* h = dynamic_cast<HoldButton*>(c)) return h->interactable;
  if (auto* t = dynamic_cast<Toggle*>(c)) return t->interactable;
  if (auto* s = dynamic_cast<Slider*>(c)) return s->interactable;
  return true;
}

ScrollRect* scrollAbove(GameObject* o) {
  for (GameObject* p = o ? o->parent() : nullptr; p; p = p->parent())
    if (auto* s = p->getComponent<ScrollRect>(); s && s->enabled()) return s;
  return nullptr;
}

}  // namespace

bool UIPointer::captures(int fingerId) const {
  // A blocked touch is stored but does not count, while a finger whose control went away still
  // does, since its kind is kept.
  return std::any_of(captures_.begin(), captures_.end(),
                     [&](const Capture& c) { return c.finger == fingerId && c.kind != Kind::Blocked; });
}

void UIPointer::letGo(Capture& c) {
  Component* ctl = c.control.get();
  if (!ctl) return;
  switch (c.kind) {
    case Kind::Button:
      static_cast<Button*>(ctl)->pressed = false;
      break;
    case Kind::Hold:
      static_cast<HoldButton*>(ctl)->release();
      break;
    case Kind::Wheel:
      static_cast<SteeringWheel*>(ctl)->held = false;
      break;
    default:
      break;
  }
}

void UIPointer::releaseAll() {
  // No click is sent, and a finger that is still down is ignored until its next Began.
  for (Capture& c : captures_) letGo(c);
  captures_.clear();
}

void UIPointer::begin(Runtime& rt, const UILayout& layout, int finger, float x, float y) {
  Capture c;
  c.finger = finger;
  c.startX = x;
  c.startY = y;
  c.lastY = y;
  const auto& els = layout.elements();
  for (auto it = els.rbegin(); it != els.rend(); ++it) {
    if (!isTarget(*it, x, y)) continue;
    // The topmost picture under the finger; the control is it or an ancestor.
    for (GameObject* o = it->object; o; o = o->parent()) {
      Component* ctl = nullptr;
      Kind kind = Kind::Blocked;
      if ((ctl = o->getComponent<Button>()))
        kind = Kind::Button;
      else if ((ctl = o->getComponent<HoldButton>()))
        kind = Kind::Hold;
      else if ((ctl = o->getComponent<Toggle>()))
        kind = Kind::Toggle;
      else if ((ctl = o->getComponent<Slider>()))
        kind = Kind::Slider;
      else if ((ctl = o->getComponent<SteeringWheel>()))
        kind = Kind::Wheel;
      else if ((ctl = o->getComponent<ScrollRect>()))
        kind = Kind::Scroll;
      if (!ctl) continue;
      // A control that cannot be used ends the climb with the kind still Blocked, so the touch
      // passes neither to an ancestor nor to an element behind.
      if (!interactable(ctl)) break;
      c.kind = kind;
      c.control = ctl;
      c.object = o;
      c.scroll = scrollAbove(o);
      break;
    }
    break;
  }
  if (Component* ctl = c.control.get()) {
    rt.services.ui->currentSelectedGameObject = c.object;
    switch (c.kind) {
      case Kind::Button:
        static_cast<Button*>(ctl)->pressed = true;
        break;
      case Kind::Hold:
        static_cast<HoldButton*>(ctl)->press();
        break;
      case Kind::Wheel:
        static_cast<SteeringWheel*>(ctl)->held = true;
        // Starting from the present angle keeps the wheel from jumping on the first move.
        if (const UIElement* e = layout.find(c.object.get())) c.lastAngle = fingerAngle(e->rect, x, y);
        break;
      case Kind::Slider:
        move(layout, c, x, y);
        break;
      default:
        break;
    }
  }
  captures_.push_back(c);
}

void UIPointer::move(const UILayout& layout, Capture& c, float x, float y) {
  Component* ctl = c.control.get();
  if (!ctl) return;
  // A drag that starts on a control inside a scroll view scrolls the view instead.
  if (c.scroll && c.kind != Kind::Scroll && c.kind != Kind::Slider &&
      std::fabs(y - c.startY) > kDragThreshold) {
    // Letting go must come before the kind changes, because letGo() chooses by kind. lastY still
    // holds the starting height, so with a start at 100 and the finger at 113 the first scroll
    // step covers all 13 pixels.
    letGo(c);
    c.kind = Kind::Scroll;
    c.control = c.scroll.get();
    c.object = c.scroll->gameObject();
    ctl = c.control.get();
  }
  const UIElement* e = layout.find(c.object.get());
  switch (c.kind) {
    case Kind::Button:
      static_cast<Button*>(ctl)->pressed = e && e->clip.contains(x, y);
      break;
    case Kind::Wheel: {
      // Near the hub lastAngle stays as it was, so turning resumes from the last angle taken
      // outside it.
      if (!e || nearCentre(e->rect, x, y)) break;
      auto* w = static_cast<SteeringWheel*>(ctl);
      float a = fingerAngle(e->rect, x, y);
      // Adding the change, not setting the angle, makes the turn independent of where the wheel
      // was grabbed: a finger going from 10 to 25 degrees adds 15, within the limits.
      w->angle = std::clamp(w->angle + deltaAngle(c.lastAngle, a), -w->maximumSteeringAngle,
                            w->maximumSteeringAngle);
      c.lastAngle = a;
      break;
    }
    case Kind::Slider: {
      if (!e || e->rect.width() <= 0) break;
      auto* s = static_cast<Slider*>(ctl);
      // With limits 0 and 10, a left edge at 100 and a width of 200, a finger at 150 gives 0.25
      // and so 2.5; past either edge the value stays at that limit.
      s->set(s->minValue + (s->maxValue - s->minValue) * clamp01((x - e->rect.x0) / e->rect.width()));
      break;
    }
    case Kind::Scroll: {
      auto* s = static_cast<ScrollRect*>(ctl);
      GameObject* content = s->gameObject()->child(0);
      const UIElement* ce = content ? layout.find(content) : nullptr;
      if (e && ce) {
        // The height that does not fit in the view: content of 900 in a view of 400 leaves 500, so
        // dragging up by 50 lowers the position by 0.1.
        float range = ce->rect.height() - e->rect.height();
        // Dragging up shows what lies further down.
        if (range > 0)
          s->setVerticalNormalizedPosition(s->verticalNormalizedPosition - (y - c.lastY) / range);
      }
      c.lastY = y;
      break;
    }
    default:
      break;
  }
}

void UIPointer::end(const UILayout& layout, Capture& c, float x, float y, bool canceled) {
  Component* ctl = c.control.get();
  if (!ctl) return;
  const UIElement* e = layout.find(c.object.get());
  bool over = e && e->clip.contains(x, y) && !canceled;
  switch (c.kind) {
    case Kind::Button: {
      auto* b = static_cast<Button*>(ctl);
      b->pressed = false;
      if (over && b->interactable && b->enabled()) {
        ++runtime().services.ui->taps;
        b->click();
      }
      break;
    }
    case Kind::Toggle: {
      auto* t = static_cast<Toggle*>(ctl);
      if (over && t->interactable) {
        ++runtime().services.ui->taps;
        t->set(!t->isOn);
      }
      break;
    }
    default:
      // Holds and wheels are released wherever the finger lifts; sliders and scroll views already
      // got their value in move().
      letGo(c);
      break;
  }
}

void UIPointer::process(Runtime& rt, const UILayout& layout) {
  // Controls that went away or were hidden let go, so no pedal stays held.
  for (Capture& c : captures_) {
    Component* ctl = c.control.get();
    if (ctl && !ctl->isActiveAndEnabled()) {
      letGo(c);
      // The capture itself stays, so the finger works nothing else until it lifts, and letGo() is
      // not repeated next frame.
      c.control = nullptr;
    }
  }
  for (const Touch& t : rt.services.input->touches()) {
    auto it = std::find_if(captures_.begin(), captures_.end(),
                           [&](const Capture& c) { return c.finger == t.fingerId; });
    switch (t.phase) {
      case TouchPhase::Began:
        if (it != captures_.end()) {
          // The finger's earlier hold ends without a click before begin() adds a new capture,
          // which keeps one entry per finger.
          letGo(*it);
          captures_.erase(it);
        }
        begin(rt, layout, t.fingerId, t.x, t.y);
        break;
      case TouchPhase::Moved:
      case TouchPhase::Stationary:
        if (it != captures_.end()) move(layout, *it, t.x, t.y);
        break;
      case TouchPhase::Ended:
      case TouchPhase::Canceled:
        if (it != captures_.end()) {
          end(layout, *it, t.x, t.y, t.phase == TouchPhase::Canceled);
          captures_.erase(it);
        }
        break;
    }
  }
}

}  // namespace qv
