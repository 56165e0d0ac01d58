#include "game/stars/StarRow.h"

#include <algorithm>

#include "platform/core/Runtime.h"
#include "platform/ui/UI.h"

namespace qv {

QV_DEFINE_COMPONENT(StarRow, Component)
void StarRow::reflect(ClassBuilder<StarRow>& r) {
  r.field("stars", &StarRow::stars)
      .field("earned", &StarRow::earned)
      .field("firstDelay_s", &StarRow::firstDelay_s)
      .field("gap_s", &StarRow::gap_s)
      .field("pop_s", &StarRow::pop_s)
      .field("fontSize", &StarRow::fontSize)
      .method("finish", &StarRow::finish);
}

namespace {

constexpr Color kLit = {1.0f, 0.85f, 0.2f, 1.0f};
constexpr Color kDim = {0.32f, 0.34f, 0.4f, 0.9f};

/// A star's size over its pop, as a share of its size at rest: grows past
/// full size, then settles back.
float popScale(float t) {
  if (t <= 0) return 0;
  if (t >= 1) return 1;
  return t < 0.6f ? 1.3f * (t / 0.6f) : 1.3f - 0.3f * ((t - 0.6f) / 0.4f);
}

}  // namespace

void StarRow::onEnable() {
  elapsed_s_ = 0;
  show(0);
}

void StarRow::update() {
  // The panel shows while the run is over: real time, whatever the clock's scale.
  elapsed_s_ += runtime().time.unscaledDeltaTime;
  show(elapsed_s_);
}

void StarRow::finish() {
  elapsed_s_ = firstDelay_s + gap_s * static_cast<float>(stars.size()) + pop_s;
  show(elapsed_s_);
}

void StarRow::show(float elapsed_s) {
  for (size_t i = 0; i < stars.size(); ++i) {
    Text* t = stars[i] ? stars[i]->getComponent<Text>() : nullptr;
    if (!t) continue;
    const bool lit = static_cast<int32_t>(i) < earned;
    if (!lit) {
      t->color = kDim;
      t->fontSize = fontSize;
      continue;
    }
    const float since = elapsed_s - firstDelay_s - gap_s * static_cast<float>(i);
    const float scale = popScale(pop_s > 0 ? since / pop_s : 1.0f);
    // Until its turn a lit star waits as a dim one, so the row never jumps.
    t->color = scale > 0 ? kLit : kDim;
    t->fontSize =
        std::max(1, static_cast<int32_t>(static_cast<float>(fontSize) * (scale > 0 ? scale : 1.0f)));
  }
}

}  // namespace qv
