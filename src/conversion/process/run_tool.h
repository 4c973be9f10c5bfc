// Watching a running child against a time limit and a job's cancel flag.
#pragma once

#include <chrono>
#include <string>

#include "src/conversion/outcome.h"
#include "src/conversion/process/child_process.h"
#include "src/lib/managed_states.h"

namespace zarvo {

inline constexpr const char* kConversionCancelled = "Conversion cancelled";
inline constexpr const char* kToolTimedOut = "PDF/A conversion or validation timed out.";
inline constexpr const char* kToolFailed = "PDF/A conversion or validation failed.";

struct WatchResult {
  enum class End { Exited, Cancelled, TimedOut, QueryFailed };
  End end = End::Exited;
  ExitStatus status;       // End::Exited
  std::string query_error;  // End::QueryFailed: the display text of the failed status query
};

// Polls the child every kChildPollInterval: the cancel flag first, then the limit (a run of more
// than `limit` since the call counts as timed out), then whether it has ended. A cancel, a time-out
// or a failed query kills the child's process tree before the answer.
WatchResult watch_child(ChildProcess& child, const CancelFlag& cancel, std::chrono::milliseconds limit);

// Starts the command and watches it. Answers the child's exit status, or the start error's display
// text, "Conversion cancelled", "PDF/A conversion or validation timed out." or the query error.
Outcome<ExitStatus> run_child_with_deadline(const ChildCommand& command, const CancelFlag& cancel,
                                            std::chrono::milliseconds limit);

// As run_child_with_deadline; an exit code other than 0 answers
// "PDF/A conversion or validation failed.".
Status run_tool_with_deadline(const ChildCommand& command, const CancelFlag& cancel,
                              std::chrono::milliseconds limit);

}  // namespace zarvo
