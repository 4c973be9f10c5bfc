// Stored update executables: the rule that they lie directly inside the updates folder, their
// re-verification against their package, and the private copy an install starts from.
#pragma once

#include <filesystem>
#include <string>

#include "platform/launcher.h"
#include "update_protocol/records.h"
#include "update_protocol/result.h"
#include "update_protocol/unique_fd.h"

namespace zarvo::updates {

// The canonical path of `file`, which must lie directly inside the canonical updates folder.
// UPDATE_STORAGE_ERROR when the folder cannot be resolved; UPDATE_CHECK_REQUIRED when the file is
// gone or lies elsewhere (a link to a file elsewhere included).
update::Result<std::filesystem::path> resolve_update_file(const std::filesystem::path& updates,
                                                          const std::filesystem::path& file);

// Re-reads the file (a resolved path: a link put in its place since is not followed) and checks
// size, digest and "MZ" start against the package, stopping as soon as it is longer than
// announced. UPDATE_CHECK_REQUIRED when it cannot be opened, UPDATE_CHECKSUM_FAILED otherwise. On
// success the open file is answered.
update::Result<update::UniqueFd> verify_downloaded_file(const std::filesystem::path& path,
                                                        const update::Package& package);

// The executable an install starts: the file is verified while it is copied into a new private
// folder "launch-<uuid>" of the updates folder, so that the copy is exactly the verified bytes.
struct StagedExecutable {
  platform::PrivateCopy copy;
  update::UniqueFd fd;  // the copy, open for reading while the start is prepared
};

// UPDATE_CHECK_REQUIRED when the file cannot be opened; UPDATE_CHECKSUM_FAILED when it cannot be
// read or does not match; UPDATE_STORAGE_ERROR when the copy cannot be written. Nothing of a
// failed copy is left behind.
update::Result<StagedExecutable> stage_verified_executable(const std::filesystem::path& updates,
                                                           const std::filesystem::path& file,
                                                           const update::Package& package);

}  // namespace zarvo::updates
