/*
 * Touching the static type is what registers ScreenNotice.
 */
#include "platform/android/AndroidTypes.h"

#include "platform/android/ScreenNotice.h"

namespace qv::android {

void registerTypes() {
  ScreenNotice::staticType();
}

}  // namespace qv::android
