// Makes a button's image ignore touches on its transparent parts.
#pragma once

#include "platform/core/Component.h"

namespace qv {

class _button_edge_detection : public Component {
  QV_COMPONENT(_button_edge_detection)
 public:
  /// Touches on pixels with alpha below 0.5 miss the button.
  void start() override;
};

}  // namespace qv
