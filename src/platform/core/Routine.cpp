/*
 * Turns each timed co_await into a stored wait that the caller polls with ready() before it calls
 * resume().
 */
#include "platform/core/Routine.h"

#include "platform/core/Runtime.h"

namespace qv {

std::suspend_always Routine::promise_type::await_transform(WaitSeconds w) {
  wait = WaitKind::Seconds;
  until = Runtime::current().time.time + w.seconds;
  return {};
}

bool Routine::ready(double now) const {
  if (!h_ || h_.done()) return false;
  const promise_type& p = h_.promise();
  switch (p.wait) {
    case WaitKind::Seconds:
      return now + 1e-9 >= p.until;
    case WaitKind::Until:
      return !p.condition || p.condition();
    default:
      return true;
  }
}

void Routine::resume() {
  if (!h_ || h_.done()) return;
  h_.promise().wait = WaitKind::None;
  h_.resume();
  // The promise only stored the exception; clearing it before the throw keeps a later call from
  // raising it again.
  if (h_.promise().error) {
    auto e = h_.promise().error;
    h_.promise().error = nullptr;
    std::rethrow_exception(e);
  }
}

}  // namespace qv
