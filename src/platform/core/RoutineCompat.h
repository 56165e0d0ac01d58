// The coroutine support the routines need, under its C++20 names. The
// browser build's bundled standard library predates <coroutine> and offers
// the same types in <experimental/coroutine>; its compiler finds them there.
#pragma once

#if __has_include(<coroutine>)
#include <coroutine>
#else
#include <experimental/coroutine>
namespace std {
using std::experimental::coroutine_handle;
using std::experimental::noop_coroutine;
using std::experimental::suspend_always;
using std::experimental::suspend_never;
}  // namespace std
#endif
