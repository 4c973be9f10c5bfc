/*
 * Runs a child process to its end under a cancel flag and a time limit. watch_child polls and says
 * how the run ended; run_child_with_deadline starts the child and turns each end but a normal one
 * into a message; run_tool_with_deadline also demands exit code 0. On cancel, timeout or a failed
 * query the process tree is killed before the answer is given.
 */
#include "src/conversion/process/run_tool.h"

#include <system_error>
#include <thread>

#include "src/conversion/limits.h"
#include "src/conversion/process/io_error.h"

namespace zarvo {

WatchResult watch_child(ChildProcess& child, const CancelFlag& cancel, std::chrono::milliseconds limit) {
  const auto start = std::chrono::steady_clock::now();
  WatchResult result;
  for (;;) {
    // Checked before the child's state, so a cancel wins even if the child has just ended. An
    // empty flag means the run cannot be cancelled.
    if (cancel && cancel->load()) {
      kill_process_tree(child);
      result.end = WatchResult::End::Cancelled;
      return result;
    }
    // The steady clock keeps changes of the system time from stretching or cutting the limit.
    if (std::chrono::steady_clock::now() - start > limit) {
      kill_process_tree(child);
      result.end = WatchResult::End::TimedOut;
      return result;
    }
    std::optional<ExitStatus> status;
    try {
      status = child.try_wait();
    } catch (const std::system_error& e) {
      kill_process_tree(child);
      result.end = WatchResult::End::QueryFailed;
      result.query_error = io_error_text(e);
      return result;
    }
    if (status) {
      result.end = WatchResult::End::Exited;
      result.status = *status;
      return result;
    }
    std::this_thread::sleep_for(kChildPollInterval);
  }
}

Outcome<ExitStatus> run_child_with_deadline(const ChildCommand& command, const CancelFlag& cancel,
                                            std::chrono::milliseconds limit) {
  std::optional<ChildProcess> child;
  try {
    child.emplace(ChildProcess::start(command));
  } catch (const std::system_error& e) {
    return Message{io_error_text(e)};
  }
  WatchResult watched = watch_child(*child, cancel, limit);
  switch (watched.end) {
    case WatchResult::End::Cancelled: return Message{kConversionCancelled};
    case WatchResult::End::TimedOut: return Message{kToolTimedOut};
    case WatchResult::End::QueryFailed: return Message{watched.query_error};
    case WatchResult::End::Exited: break;
  }
  return watched.status;
}

Status run_tool_with_deadline(const ChildCommand& command, const CancelFlag& cancel,
                              std::chrono::milliseconds limit) {
  Outcome<ExitStatus> run = run_child_with_deadline(command, cancel, limit);
  if (!run.ok()) return Message{run.message()};
  // Also covers a child ended by a signal, which has no exit code.
  if (!run.value().success()) return Message{kToolFailed};
  return success();
}

}  // namespace zarvo
