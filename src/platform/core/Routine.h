// Step-wise routines: C++20 coroutines that the runtime resumes once per
// frame, after a wait of scaled time, or once a condition holds.
//
//   Routine GameManager::AddingScoreLevel() {
//     for (...) { ...; co_await WaitSeconds{0.05f}; }
//   }
//
// A routine belongs to the component that started it and dies with it.
// Waits run in scaled time, so a routine stands still at time scale 0.
#pragma once

#include <exception>
#include <functional>
#include <utility>

#include "platform/core/RoutineCompat.h"

namespace qv {

struct WaitSeconds {
  float seconds;  ///< scaled time
};
struct NextFrame {};
struct WaitUntil {
  std::function<bool()> condition;
};

class Routine {
 public:
  enum class WaitKind { None, Seconds, Frame, Until };

  struct promise_type {
    WaitKind wait = WaitKind::None;
    double until = 0;  ///< scaled time at which a Seconds wait ends
    std::function<bool()> condition;
    std::exception_ptr error;

    Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { error = std::current_exception(); }

    std::suspend_always await_transform(WaitSeconds w);
    std::suspend_always await_transform(NextFrame) {
      wait = WaitKind::Frame;
      return {};
    }
    std::suspend_always await_transform(WaitUntil w) {
      wait = WaitKind::Until;
      condition = std::move(w.condition);
      return {};
    }
  };

  Routine() = default;
  Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      reset();
      h_ = std::exchange(o.h_, {});
    }
    return *this;
  }
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine() { reset(); }

  bool valid() const { return static_cast<bool>(h_); }
  bool done() const { return !h_ || h_.done(); }
  /// Whether the wait it is suspended on has ended at scaled time `now`.
  bool ready(double now) const;
  /// Runs the routine up to its next wait; rethrows an error raised inside it.
  void resume();

 private:
  explicit Routine(std::coroutine_handle<promise_type> h) : h_(h) {}
  void reset() {
    if (h_) h_.destroy();
    h_ = {};
  }
  std::coroutine_handle<promise_type> h_;
};

}  // namespace qv
