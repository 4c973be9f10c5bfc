// The exclusive lock on an installation: ".zarvo-patch.lock", held open for the whole run.
#pragma once

#include "src/patch_engine/install_tree.h"
#include "src/patch_engine/patcher_config.h"

namespace zarvo::patch {

inline constexpr const char* kLockFileName = ".zarvo-patch.lock";

// Opens (creating it if missing, never truncating it) the lock file and takes an exclusive lock
// without waiting. PATCH_PATH_INVALID or PATCH_STORAGE_ERROR from the path check (a lock file
// that is a link is refused); UPDATE_BUSY when the file cannot be opened or another run holds it.
Result<UniqueFd> lock_installation(const PatcherConfig& config, const InstallDir& installation);

}  // namespace zarvo::patch
