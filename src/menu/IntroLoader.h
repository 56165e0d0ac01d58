// The splash scene: waits, then loads the next scene in build order (the menu).
#pragma once

#include "platform/core/Component.h"
#include "platform/ui/UI.h"

namespace qv {

class introLoader : public Component {
  QV_COMPONENT(introLoader)
 public:
  float LoadingTime = 15;  ///< seconds of scaled time before the next scene loads

  void start() override;
  /// Loads the scene one above the active one in build order.
  void LoadScene();
  /// How far the wait has come, 0 to 1.
  float progress() const;

 private:
  double startedAt_ = 0;
};

/// Fills a bar over the splash wait: the fill's right anchor follows the
/// loader's progress.
class LoadingBar : public Component {
  QV_COMPONENT(LoadingBar)
 public:
  Ref<introLoader> loader;
  Ref<UIRect> fill;  ///< anchored at the left of the bar, spans it at 1

  void update() override;
};

}  // namespace qv
