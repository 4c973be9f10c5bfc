// Record paths: '/'-separated relative paths inside the installation, as named by update
// records, the patcher's file lists and its journal.
#pragma once

#include <string_view>
#include <vector>

#include "src/update_protocol/records.h"
#include "src/update_protocol/result.h"

namespace zarvo::update {

// 1 to 239 bytes; no NUL, ':' or '\'; no empty, "." or ".." component; no component ending in a
// space or "."; only ASCII letters, digits, space, '-', '.', '_'; no reserved device name stem.
bool is_valid_record_path(std::string_view path);

// The tool files that the patch route requires unchanged: 1 to 64 entries below "java/",
// "veraPDF-1.30.3/" or "webview2-fixed/", unique ignoring ASCII case, each 1 to 2^29 bytes, 2^30
// bytes in all, digests of 64 hexadecimal characters. Otherwise UPDATE_MANIFEST_INVALID.
Status validate_base_files(const std::vector<FileHash>& files);

// The path condition of the tool-file prefixes, shared with the patcher's file-list rule.
bool has_base_file_prefix(std::string_view path);

}  // namespace zarvo::update
