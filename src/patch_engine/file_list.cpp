/*
 * Decides which relative paths a patch may name and checks a whole file list in one pass, ending
 * at the first entry that breaks a rule.
 */
#include "src/patch_engine/file_list.h"

#include <set>
#include <string>

#include "src/update_protocol/error_codes.h"
#include "src/update_protocol/record_path.h"
#include "src/update_protocol/text_codec.h"

namespace zarvo::patch {

using update::Error;
namespace codes = update::codes;

bool is_patch_target_path(std::string_view path) {
  if (!update::is_valid_record_path(path)) return false;
  return path == kProgramExecutable || (path.size() >= 8 && path.starts_with("notices/"));
}

update::Status validate_file_list(const std::vector<update::FileHash>& files, FileListKind kind) {
  if (files.empty() || files.size() > 64) return Error{codes::kManifestInvalid};
  std::uint64_t total = 0;
  std::set<std::string> seen;
  for (const auto& entry : files) {
    // The sum is taken before this entry's own size limit is tested, so a huge value has to be
    // caught here or the 64-bit total could wrap to a small one.
    if (entry.bytes > UINT64_MAX - total) return Error{codes::kManifestInvalid};
    total += entry.bytes;
    const bool path_ok = kind == FileListKind::Files
                             ? is_patch_target_path(entry.path)
                             : entry.path.size() >= 5 && update::is_valid_record_path(entry.path) &&
                                   update::has_base_file_prefix(entry.path);
    if (!path_ok) return Error{codes::kManifestInvalid};
    if (!seen.insert(update::ascii_lower(entry.path)).second) return Error{codes::kManifestInvalid};
    if (entry.bytes < 1 || entry.bytes > (1ull << 29)) return Error{codes::kManifestInvalid};
    if (!update::is_sha256_hex(entry.sha256)) return Error{codes::kManifestInvalid};
  }
  // Single sizes passing is not enough: three files of 2^29 bytes each pass the per-entry limit
  // but exceed 2^30 together.
  if (total > (1ull << 30)) return Error{codes::kManifestInvalid};
  return {};
}

}  // namespace zarvo::patch
