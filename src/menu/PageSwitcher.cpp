/*
 * Hides one list of objects, then shows another; empty references are skipped, and an object in
 * both lists ends up shown.
 */
#include "menu/PageSwitcher.h"

namespace qv {

QV_DEFINE_COMPONENT(PageSwitcher, Component)
void PageSwitcher::reflect(ClassBuilder<PageSwitcher>& r) {
  r.field("hide", &PageSwitcher::hide)
      .field("show", &PageSwitcher::show)
      .method("Switch", &PageSwitcher::Switch);
}

void PageSwitcher::Switch() {
  for (const auto& o : hide)
    if (o) o->setActive(false);
  for (const auto& o : show)
    if (o) o->setActive(true);
}

}  // namespace qv
