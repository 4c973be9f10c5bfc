// Stored update executables: the rule that they lie directly inside the updates folder and their
// re-verification against their package.
#pragma once

#include <filesystem>
#include <string>

#include "src/update_protocol/records.h"
#include "src/update_protocol/result.h"
#include "src/update_protocol/unique_fd.h"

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

}  // namespace zarvo::updates
