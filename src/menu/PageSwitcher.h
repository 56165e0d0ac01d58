// Authored page navigation: a control's handler calls Switch(), which hides
// some objects and shows others (a page, a dialog, a notice).
#pragma once

#include <vector>

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"

namespace qv {

class PageSwitcher : public Component {
  QV_COMPONENT(PageSwitcher)
 public:
  std::vector<Ref<GameObject>> hide;  ///< hidden first
  std::vector<Ref<GameObject>> show;  ///< then shown

  void Switch();
};

}  // namespace qv
