/*
 * Holds the menu's choices as static values; reset() repeats the initialisers, so both lists must
 * stay equal.
 */
#include "session/PlaySelection.h"

namespace qv {

int32_t PlaySelection::_current_level = 1;
int32_t PlaySelection::_current_mode = 2;
int32_t PlaySelection::_current_vehicle = 0;
bool PlaySelection::isMusic = true;

void PlaySelection::reset() {
  _current_level = 1;
  _current_mode = 2;
  _current_vehicle = 0;
  isMusic = true;
}

}  // namespace qv
