/*
 * Takes a hint through showing, fading and going. onEnable resets the clock and alpha, hides the
 * hint at once if the store marks it read, and otherwise keeps the watched value as a baseline.
 * update compares against that baseline and counts real time. Both endings go through dismiss, but
 * only a change of the watched value stores the read key.
 */
#include "game/levelrun/HudHint.h"

#include <algorithm>

#include "platform/core/GameObject.h"
#include "platform/core/Reflection.h"
#include "platform/core/Runtime.h"
#include "platform/core/ValueJson.h"
#include "platform/prefs/PreferenceStore.h"
#include "platform/services/Log.h"
#include "platform/ui/UI.h"

namespace qv {

QV_DEFINE_COMPONENT(HudHint, Component)
void HudHint::reflect(ClassBuilder<HudHint>& r) {
  r.field("showSeconds", &HudHint::showSeconds)
      .field("fadeSeconds", &HudHint::fadeSeconds)
      .field("doneWhenChanged", &HudHint::doneWhenChanged)
      .field("readKey", &HudHint::readKey)
      .property("shownFor", &HudHint::shownFor);
}

Value HudHint::watched() const {
  // "Class::value": a class-wide value, read through the registry.
  size_t sep = doneWhenChanged.find("::");
  if (sep == std::string::npos) return {};
  const TypeInfo* type = TypeRegistry::instance().find(doneWhenChanged.substr(0, sep));
  const FieldInfo* f = type ? type->field(doneWhenChanged.substr(sep + 2)) : nullptr;
  // A class-wide value belongs to no object, so its getter takes null; an instance field is turned
  // away here.
  if (!f || !f->isStatic || !f->get) return {};
  return f->get(nullptr);
}

void HudHint::onEnable() {
  shown_ = 0;
  if (Text* t = gameObject()->getComponent<Text>()) {
    // Taken once, while still -1: on a later showing the colour may hold a faded alpha, which must
    // not become the base.
    if (baseAlpha_ < 0) baseAlpha_ = t->color.a;
    t->color.a = baseAlpha_;
  }
  if (!readKey.empty() && runtime().services.prefs->getInt(readKey, 0) != 0) {
    gameObject()->setActive(false);
    return;
  }
  watching_ = !doneWhenChanged.empty();
  if (watching_) {
    start_ = watched();
    if (start_.isNull()) {
      logInfo("HudHint: '" + doneWhenChanged + "' is not a class-wide value");
      watching_ = false;
    }
  }
}

void HudHint::dismiss(bool used) {
  if (used && !readKey.empty()) runtime().services.prefs->setInt(readKey, 1);
  gameObject()->setActive(false);
}

void HudHint::update() {
  if (watching_ && toJson(watched()) != toJson(start_)) {
    dismiss(true);
    return;
  }
  // Real time: a hint shown behind the pause panel still goes.
  shown_ += runtime().time.unscaledDeltaTime;
  Text* t = gameObject()->getComponent<Text>();
  if (shown_ >= showSeconds + fadeSeconds) {
    dismiss(false);
  } else if (t && shown_ > showSeconds) {
    // With the defaults, 5.3 s gives k = 0.5 and half the base alpha.
    float k = fadeSeconds > 0 ? (shown_ - showSeconds) / fadeSeconds : 1;
    t->color.a = baseAlpha_ * std::clamp(1 - k, 0.0f, 1.0f);
  }
}

}  // namespace qv
