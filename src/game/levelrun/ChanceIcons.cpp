/*
 * Each frame the chance count is derived afresh from the running GameManager and compared with the
 * last one shown. A change recolours the whole row, and a drop also starts a pop that later frames
 * play out.
 */
#include "game/levelrun/ChanceIcons.h"

#include <algorithm>
#include <cmath>

#include "game/levelrun/GameManager.h"
#include "platform/core/GameObject.h"
#include "platform/core/Runtime.h"
#include "platform/ui/UI.h"

namespace qv {

QV_DEFINE_COMPONENT(ChanceIcons, Component)
void ChanceIcons::reflect(ClassBuilder<ChanceIcons>& r) {
  r.field("icons", &ChanceIcons::icons)
      .field("litColor", &ChanceIcons::litColor)
      .field("spentColor", &ChanceIcons::spentColor)
      .field("popSeconds", &ChanceIcons::popSeconds)
      .property("shown", &ChanceIcons::shown);
}

int ChanceIcons::chancesShown(const GameManager& gm) {
  if (gm.isFailed) return 0;
  // collideAgain sets isdeduct and lowers chances_left together, so 3 chances in grace show 2, and
  // the 2 left afterwards still show 2, without a second pop.
  bool inGrace = !gm.isdeduct && !gm.isCompleted;
  return std::max(0, gm.chances_left - (inGrace ? 1 : 0));
}

void ChanceIcons::update() {
  GameManager* gm = GameManager::_instance;
  if (!gm) return;
  const int now = chancesShown(*gm);
  auto rectOf = [&](int i) -> UIRect* {
    Image* img = i >= 0 && i < static_cast<int>(icons.size()) ? icons[i].get() : nullptr;
    return img ? img->gameObject()->getComponent<UIRect>() : nullptr;
  };
  if (now != shown_) {
    // The initial shown_ of -1 keeps the first update from popping; a fall from 3 to 0 pops only
    // icon 0.
    if (shown_ > now && now < static_cast<int>(icons.size())) {
      // The icon just spent pops; an earlier pop ends where it is.
      if (UIRect* old = rectOf(popIndex_); old && popLeft_ > 0) old->sizeDelta = popBaseSize_;
      popIndex_ = now;
      popLeft_ = popSeconds;
      // Read after the restore above, so an icon popping again never takes its enlarged size as
      // base.
      if (UIRect* r = rectOf(popIndex_)) popBaseSize_ = r->sizeDelta;
    }
    shown_ = now;
    for (size_t i = 0; i < icons.size(); ++i)
      if (Image* img = icons[i].get()) img->color = static_cast<int>(i) < now ? litColor : spentColor;
  }
  if (popLeft_ > 0) {
    popLeft_ = std::max(0.0f, popLeft_ - runtime().time.unscaledDeltaTime);
    float k = popSeconds > 0 ? 1 - popLeft_ / popSeconds : 1;  // 0..1 over the pop
    // Peaks at 1.5 times halfway; the clamp to zero makes the last frame land on k = 1, back at
    // base size.
    float grow = 1 + 0.5f * std::sin(k * kPi);
    if (UIRect* r = rectOf(popIndex_)) r->sizeDelta = popBaseSize_ * grow;
  }
}

}  // namespace qv
