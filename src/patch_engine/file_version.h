// The product version in the version resource of a Windows executable ("MZ" image with a PE
// header), read by our own parser: the update packages carry Windows executables and no library
// at hand reads their resources.
#pragma once

#include <cstdint>
#include <string>

#include "src/patch_engine/install_tree.h"
#include "src/patch_engine/patcher_config.h"

namespace zarvo::patch {

inline constexpr std::uint32_t kMaxVersionResourceBytes = 1'048'576;

// Major.minor.patch from VS_FIXEDFILEINFO's product version words of the open file; the fourth
// part must be 0. PATCH_VERSION_INVALID for a file without a usable version resource.
Result<std::string> product_version_of_fd(int fd);

// The same for a record path below the installation, opened without following links.
Result<std::string> read_product_version(const PatcherConfig& config, const InstallDir& installation,
                                         const std::string& record_path);

}  // namespace zarvo::patch
