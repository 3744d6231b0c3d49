#pragma once
// <coroutine>; where the standard library has only the Coroutines TS (the browser build's libc++
// from LLVM 13), its names brought into std, which is where the compiler looks for them.
#if __has_include(<coroutine>)
#include <coroutine>
#else
#include <experimental/coroutine>
namespace std {
using std::experimental::coroutine_handle;
using std::experimental::coroutine_traits;
using std::experimental::noop_coroutine;
using std::experimental::suspend_always;
using std::experimental::suspend_never;
}  // namespace std
#endif
