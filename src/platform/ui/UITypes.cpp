/*
 * Registers Sprite as an asset kind read from sprites.json, with its fields described by
 * reflectSprite(), then calls staticType() on the UI component types.
 */
#include "platform/ui/UITypes.h"

#include "platform/core/Asset.h"
#include "platform/core/Reflection.h"
#include "platform/ui/UI.h"

namespace qv::ui {

namespace {
void reflectSprite(AssetBuilder<Sprite>& r) {
  // In the order of Sprite::Shape.
  r.field("shape", &Sprite::shape, choices({"rect", "rounded", "circle", "icon"}))
      .field("tint", &Sprite::tint, range(0, 1))
      .field("icon", &Sprite::icon);
}
}  // namespace

void registerTypes() {
  registerAssetKind<Sprite>("Sprite", "sprites.json", reflectSprite);
  // The results are dropped: these calls are made for their effect, so a new UI type needs its own
  // line here.
  UIRect::staticType();
  PortraitScale::staticType();
  Canvas::staticType();
  Text::staticType();
  Image::staticType();
  Button::staticType();
  HoldButton::staticType();
  Toggle::staticType();
  Slider::staticType();
  ScrollRect::staticType();
  SteeringWheel::staticType();
  ShowHide::staticType();
}

}  // namespace qv::ui
