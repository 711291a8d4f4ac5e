#pragma once
// <coroutine>, where the standard library has it. Older libc++ (13, the web
// build's) has the same types only in <experimental/coroutine>, where clang
// looks for them too; they are brought into std under their standard names.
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
