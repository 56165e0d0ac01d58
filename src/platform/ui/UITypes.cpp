#include "platform/ui/UITypes.h"

#include "platform/ui/UI.h"

namespace qv::ui {

void registerTypes() {
  UIRect::staticType();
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
