/*
 * Touching the static type is what registers Animator.
 */
#include "platform/animation/AnimationTypes.h"

#include "platform/animation/Animator.h"

namespace qv::animation {

void registerTypes() {
  Animator::staticType();
}

}  // namespace qv::animation
