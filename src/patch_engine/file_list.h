// The rule for the patcher's file lists.
#pragma once

#include <vector>

#include "src/update_protocol/records.h"
#include "src/update_protocol/result.h"

namespace zarvo::patch {

enum class FileListKind { Files, BaseFiles };

inline constexpr const char* kProgramExecutable = "zarvo-pdf.exe";

// True for the paths a patch may write: exactly "zarvo-pdf.exe", or at least 8 bytes below
// "notices/", passing the record path rule.
bool is_patch_target_path(std::string_view path);

// 1 to 64 entries, the kind's path condition, unique paths ignoring ASCII case, 1 to 2^29 bytes
// each, 64-digit hexadecimal digests, 2^30 bytes in all. Otherwise UPDATE_MANIFEST_INVALID.
update::Status validate_file_list(const std::vector<update::FileHash>& files, FileListKind kind);

}  // namespace zarvo::patch
