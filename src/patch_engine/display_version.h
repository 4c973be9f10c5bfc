// The installed version in the uninstall key: the "DisplayVersion" value.
#pragma once

#include <string>

#include "src/patch_engine/patcher_config.h"
#include "src/platform/registry.h"
#include "src/update_protocol/result.h"

namespace zarvo::patch {

inline constexpr const char* kDisplayVersionValue = "DisplayVersion";

// Opens the uninstall key (for writing when asked). PATCH_INSTALLATION_UNSUPPORTED on failure.
update::Result<platform::RegistryKey> open_uninstall_key(const PatcherConfig& config, const std::string& key_path,
                                                         bool for_writing);

// Writes the version as REG_SZ UTF-16 with its terminating NUL and flushes the key.
// UPDATE_MANIFEST_INVALID for a version text that does not parse (nothing written),
// PATCH_INSTALLATION_UNSUPPORTED when the key cannot be opened for writing, PATCH_REGISTRY_ERROR
// when the value cannot be written or flushed.
update::Status write_display_version(const PatcherConfig& config, const std::string& key_path, const std::string& version);

}  // namespace zarvo::patch
