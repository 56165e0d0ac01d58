/*
 * Sets the hit-test threshold on the Image of its own object at start; without an Image it does
 * nothing.
 */
#include "game/cameras/ButtonEdgeDetection.h"

#include "platform/core/GameObject.h"
#include "platform/ui/UI.h"

namespace qv {

QV_DEFINE_COMPONENT(_button_edge_detection, Component)
void _button_edge_detection::reflect(ClassBuilder<_button_edge_detection>&) {}

void _button_edge_detection::start() {
  if (auto* image = gameObject()->getComponent<Image>()) image->alphaHitTestMinimumThreshold = 0.5f;
}

}  // namespace qv
