// Durable replacement of the protected update records: the new content goes to a temporary file
// that is flushed to disk before it is renamed over the record, and the folder is flushed after
// the rename, so a crash leaves either the old or the new record.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "src/update_protocol/result.h"

namespace zarvo::updates {

// Writes `bytes` to `folder`/`temp_name` (created or truncated, mode 0600), flushes it, renames it
// over `folder`/`final_name` and flushes the folder. UPDATE_STORAGE_ERROR on failure; a temporary
// file whose rename failed stays behind.
update::Status replace_record(const std::filesystem::path& folder, const std::string& temp_name,
                              const std::string& final_name, const std::vector<std::uint8_t>& bytes);

// Writes a new file (created or truncated) and flushes it. UPDATE_STORAGE_ERROR on failure; what
// was written stays.
update::Status write_flushed_file(const std::filesystem::path& path, const std::string& content);

}  // namespace zarvo::updates
