// The check of one tool folder against one list: every listed file must be a regular file (never a
// link) inside the folder, of the listed size and SHA-256 for the tool inventory, of the MD5 that
// dpkg recorded for a system package's files. Lists of 500 entries or more are hashed on four
// threads.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "src/integrity/tool_inventory.h"
#include "src/integrity/system_packages.h"
#include "src/integrity/tool_status.h"

namespace zarvo::integrity {

// Receives (done, total) progress. In the parallel form it is called from the hashing threads,
// one call at a time.
using ProgressReporter = std::function<void(std::uint64_t done, std::uint64_t total)>;

inline constexpr std::size_t kParallelThreshold = 500;
inline constexpr std::size_t kHashThreads = 4;
inline constexpr std::size_t kReportEvery = 100;

// Checks `folder` against `entries`. Files that are missing, outside the folder, of another kind
// or size, unreadable or with another digest are listed as missing or damaged; nothing of that is
// an error. Throws std::runtime_error("integrity worker") when a hashing thread fails.
ToolStatus verify_tool_entries(const std::string& id, const std::string& name, const std::filesystem::path& folder,
                               const std::vector<Entry>& entries, const std::string& repair,
                               const ProgressReporter& reporter = nullptr);

// Checks the files of system packages below `root` against the MD5 digests dpkg recorded, in the
// same way; dpkg records no sizes, so any regular file is hashed and counts in `checked`.
ToolStatus verify_package_files(const std::string& id, const std::string& name, const std::filesystem::path& root,
                                const std::vector<PackageFile>& files, const std::string& repair,
                                const ProgressReporter& reporter = nullptr);

}  // namespace zarvo::integrity
