// Work that a task hands to the UI thread, with a time limit on the wait: when the UI thread has
// not taken the work up within the limit, the work is dropped (it never runs later) and the task
// answers kUiTimeout. Work that has started is awaited to its end; it must be short.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "src/lib/app_handle.h"

namespace zarvo {

inline constexpr const char* kUiTimeout = "The window system did not answer in time.";

// The limit, 10 seconds; tests shorten it.
std::chrono::milliseconds ui_wait_limit();
void set_ui_wait_limit(std::chrono::milliseconds limit);

// Runs fn on the UI thread from a task thread; false when the UI thread did not take it up in
// time (fn then never runs). An exception of fn passes to the caller.
bool run_on_ui_in_time(AppHandle& app, std::function<void()> fn);

}  // namespace zarvo
