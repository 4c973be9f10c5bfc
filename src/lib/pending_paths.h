// PDF paths given on a command line (ours or a later start's), queued for the page.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "src/lib/app_handle.h"
#include "src/lib/managed_states.h"

namespace zarvo {

// The argument as an absolute path text when it names an existing regular file (links followed)
// whose extension is "pdf" in any letter case; a relative argument is joined onto `cwd`.
std::optional<std::string> pdf_path_from_argument(const std::string& cwd, const std::string& argument);

// Every accepted path of `args` after the first (the program itself), in order.
std::vector<std::string> collect_pending_paths(const std::vector<std::string>& args, const std::string& cwd);

// A later start handed over its arguments: queue and announce its PDF paths, then bring the
// right window forward. Runs on the UI thread.
void on_second_instance(AppHandle& app, PendingPaths& pending, const std::vector<std::string>& args,
                        const std::string& cwd);

// Text of a path for the page: invalid UTF-8 replaced by U+FFFD.
std::string path_text(const std::string& raw);

inline constexpr const char* kOpenFilesEvent = "zarvo-pdf-open-files";

}  // namespace zarvo
