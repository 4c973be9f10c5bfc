// The transaction's write-ahead journal and its JSON form.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/patch_engine/install_tree.h"
#include "src/patch_engine/patcher_config.h"
#include "src/update_protocol/records.h"

namespace zarvo::patch {

struct JournalEntry {
  std::string path;                        // installation-relative target
  std::optional<update::FileHash> backup;  // "backup/<i>", or none when the target did not exist
  bool intent = false;                     // set before the staged file is moved onto the target
};

struct Journal {
  std::string fromVersion;
  std::string version;
  bool committed = false;
  std::vector<JournalEntry> entries;
};

inline constexpr const char* kJournalName = "journal.json";
inline constexpr const char* kJournalNewName = "journal.new";
inline constexpr std::uint64_t kMaxJournalBytes = 131'072;

// Compact JSON, fields in their fixed order, `backup` always written (null when none).
std::string journal_text(const Journal& journal);
// Strict reading: required fields, no unknown or repeated member, exact types. The error is an
// internal description; callers report their own code.
update::Result<Journal> read_journal(std::string_view text);

// Writes the journal as "journal.new" (flushed), then moves it over "journal.json" and flushes the
// folder, so "journal.json" always holds a complete journal. A left-over "journal.new" is deleted
// first. PATCH_STORAGE_ERROR on failure.
update::Status write_journal(const PatcherConfig& config, int transaction_dir, const Journal& journal);

}  // namespace zarvo::patch
