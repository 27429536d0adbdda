#pragma once
// Whether this build can start threads. The browser build has none: there std::async with
// launch::async fails in a way its future then waits for forever, so the work is deferred
// to its first reader instead.
#include <future>

namespace kw {

#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
inline constexpr bool kThreadsAvailable = false;
#else
inline constexpr bool kThreadsAvailable = true;
#endif

/// launch::async where threads can be had, launch::deferred where they cannot.
inline std::launch asyncOrDeferred() { return kThreadsAvailable ? std::launch::async : std::launch::deferred; }

}  // namespace kw
