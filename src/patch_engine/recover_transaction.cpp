/*
 * Brings an installation that a stopped run left half-changed back to one definite version.
 * recover_transaction looks for a journal, reads and checks it, and lets its committed flag pick
 * the direction: forward only records the new version, back verifies the backups and then undoes
 * the entries through restore_entry and delete_added_file. Both directions record the version
 * first and remove the transaction folder last, so the journal stays until nothing depends on it
 * any more. The undo steps can be repeated, because a run stopped half-way starts again from the
 * same journal.
 */
#include "src/patch_engine/recover_transaction.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <set>

#include "src/patch_engine/fault_points.h"
#include "src/patch_engine/file_list.h"
#include "src/patch_engine/io.h"
#include "src/patch_engine/transaction_dir.h"
#include "src/update_protocol/error_codes.h"
#include "src/update_protocol/installation.h"
#include "src/update_protocol/text_codec.h"
#include "src/update_protocol/version.h"

namespace zarvo::patch {

namespace codes = update::codes;

namespace {

const std::string kTransaction = kTransactionDirName;

// Reads the journal whole (it is at most kMaxJournalBytes).
Result<std::string> read_journal_file(const PatcherConfig& config, int transaction_dir) {
  // O_NONBLOCK keeps the open from hanging if the name turns out to be a FIFO without a writer; it
  // changes nothing for a regular file.
  UniqueFd fd(io::open_at(config, transaction_dir, kJournalName, O_RDONLY | O_NONBLOCK));
  if (!fd.valid()) return Error{codes::kStorageError};
  // One byte more than the limit is asked for, so that a journal that is too long shows up as have
  // > kMaxJournalBytes instead of being cut off silently. The file may have grown since its size
  // was examined.
  std::string text(kMaxJournalBytes + 1, '\0');
  std::size_t have = 0;
  while (have < text.size()) {
    const ssize_t n = io::read_some(config, fd.get(), text.data() + have, text.size() - have);
    if (n < 0) return Error{codes::kStorageError};
    if (n == 0) break;
    have += static_cast<std::size_t>(n);
  }
  if (have > kMaxJournalBytes) return Error{codes::kRecoveryFailed};
  text.resize(have);
  return text;
}

// Puts backup i back onto the entry's target: a new restore file (a link to the backup, or a copy
// where the file system refuses links), flushed, then moved over the target.
Status restore_entry(const PatcherConfig& config, const InstallDir& installation, int transaction_dir,
                     std::size_t index, const JournalEntry& entry) {
  // The restore file is made inside the transaction folder, not beside the target, so a run that
  // stops here leaves no stray file among the installed ones and remove_transaction_dir clears it
  // away.
  const std::string restore = "restore-" + std::to_string(index);
  if (auto checked = check_transaction_path(installation, kTransaction + "/" + restore); !checked) return checked;
  auto left_over = examine(config, transaction_dir, restore);
  if (!left_over) return left_over.take_error();
  // A run stopped before the move leaves its restore file behind. The link below would then fail
  // with EEXIST, which is not one of the errors that lead to a copy, so the old file goes first.
  if (left_over->exists() && io::unlink_at(config, transaction_dir, restore.c_str(), 0) != 0) {
    return Error{codes::kStorageError};
  }
  auto backup_dir = open_subdir(config, transaction_dir, kBackupDirName);
  if (!backup_dir) return backup_dir.take_error();
  const std::string name = std::to_string(index);
  // A link needs no copying and leaves the backup under its own name, so a run that stops after
  // this point still finds every backup for its check.
  if (io::link_at(config, backup_dir->get(), name.c_str(), transaction_dir, restore.c_str()) != 0) {
    // These errors mean that a link cannot be made here, so a copy with the backup's owner and
    // mode takes its place; any other error ends the recovery.
    if (errno != EXDEV && errno != EPERM && errno != EMLINK && errno != EOPNOTSUPP) return Error{codes::kStorageError};
    auto info = examine(config, backup_dir->get(), name);
    if (!info) return info.take_error();
    if (info->kind != EntryInfo::Kind::Regular) return Error{codes::kStorageError};
    const FileOwnership owner{info->uid, info->gid, info->mode};
    if (auto copied = copy_file_synced(config, backup_dir->get(), name, transaction_dir, restore, owner); !copied) {
      return copied;
    }
  }
  if (auto synced = sync_dir(config, transaction_dir); !synced) return synced;
  ZARVO_CRASH_POINT(config, "recover-restore-prepared");

  auto parent = walk_to_parent(config, installation.fd.get(), entry.path, FolderCreation::Flushed);
  if (!parent) return parent.take_error();
  if (auto moved = replace_file(config, transaction_dir, restore, (*parent)->dir.get(), (*parent)->leaf); !moved) {
    return moved;
  }
  ZARVO_CRASH_POINT(config, "recover-entry-restored");
  return {};
}

// Deletes a file that the patch added, if it is there.
Status delete_added_file(const PatcherConfig& config, const InstallDir& installation, const JournalEntry& entry) {
  // With FolderCreation::None the result can be empty, which counts as success below: without the
  // parent folder there is no file to delete.
  auto parent = walk_to_parent(config, installation.fd.get(), entry.path, FolderCreation::None);
  if (!parent) return parent.take_error();
  if (!parent->has_value()) return {};
  auto info = examine(config, (*parent)->dir.get(), (*parent)->leaf);
  if (!info) return info.take_error();
  if (!info->exists()) return {};
  if (io::unlink_at(config, (*parent)->dir.get(), (*parent)->leaf.c_str(), 0) != 0) return Error{codes::kStorageError};
  // The deletion must be on disk before the journal goes. Otherwise a power loss could bring the
  // added file back with no journal left that asks for its deletion.
  if (auto synced = sync_dir(config, (*parent)->dir.get()); !synced) return synced;
  ZARVO_CRASH_POINT(config, "recover-added-deleted");
  return {};
}

}  // namespace

Status check_journal(const Journal& journal) {
  if (auto from = update::parse_version(journal.fromVersion); !from) return from.take_error();
  if (auto to = update::parse_version(journal.version); !to) return to.take_error();
  if (journal.entries.size() > 64) return Error{codes::kRecoveryFailed};
  std::set<std::string> seen;
  for (std::size_t i = 0; i < journal.entries.size(); ++i) {
    const JournalEntry& entry = journal.entries[i];
    if (!is_patch_target_path(entry.path)) return Error{codes::kRecoveryFailed};
    // insert().second is false for a path already seen, so "a/X.dll" followed by "a/x.dll" is
    // refused. With two entries for one file, the result would depend on which was undone last.
    if (!seen.insert(update::ascii_lower(entry.path)).second) return Error{codes::kRecoveryFailed};
    if (entry.backup) {
      // The backup's name is tied to its position: entry 3 may only name "backup/3". restore_entry
      // builds the name from the index alone, so this rule ensures that the file verified is also
      // the file put back.
      if (entry.backup->path != std::string(kBackupDirName) + "/" + std::to_string(i) ||
          !update::is_sha256_hex(entry.backup->sha256) || entry.backup->bytes > (1ull << 30)) {
        return Error{codes::kRecoveryFailed};
      }
    }
  }
  return {};
}

Result<RecoveryOutcome> recover_transaction(const PatcherConfig& config, const InstallDir& installation,
                                            const VersionRecorder& record) {
  // Is there a transaction at all? Only a missing entry means none; one that cannot be
  // examined is an error, never taken for absent.
  if (auto checked = check_transaction_path(installation, kTransaction); !checked) return checked.take_error();
  auto folder = examine(config, installation.fd.get(), kTransaction);
  if (!folder) return folder.take_error();
  if (!folder->exists()) return RecoveryOutcome{};

  // A folder without journal was stopped before its first journal write.
  if (auto checked = check_transaction_path(installation, kTransaction + "/" + kJournalName); !checked) {
    return checked.take_error();
  }
  // Stays empty when the entry is not a folder or is a mount root. has_journal is then false too,
  // and remove_transaction_dir deals with the entry; the later uses of *transaction_dir are
  // reached only with a journal.
  std::optional<UniqueFd> transaction_dir;
  bool has_journal = false;
  if (folder->kind == EntryInfo::Kind::Directory && !folder->mount_root) {
    auto opened = open_subdir(config, installation.fd.get(), kTransaction);
    if (!opened) return opened.take_error();
    transaction_dir = std::move(opened).value();
    auto journal_info = examine(config, transaction_dir->get(), kJournalName);
    if (!journal_info) return journal_info.take_error();
    has_journal = journal_info->exists();
    // The journal's size.
    if (has_journal && journal_info->size > kMaxJournalBytes) return Error{codes::kRecoveryFailed};
  }
  if (!has_journal) {
    // A removal started further down and stopped after it deleted the journal also arrives here.
    // Any recorder had already run by then, so an outcome without a version loses nothing.
    if (auto removed = remove_transaction_dir(config, installation); !removed) return removed.take_error();
    return RecoveryOutcome{};
  }

  // Read and check the journal.
  auto text = read_journal_file(config, transaction_dir->get());
  if (!text) return text.take_error();
  auto journal = read_journal(text.value());
  // The parser's own error is replaced, so that an unreadable journal ends the program with exit
  // code 2 through exit_code_for.
  if (!journal) return Error{codes::kRecoveryFailed};
  if (auto checked = check_journal(journal.value()); !checked) return checked.take_error();

  // Committed: roll forward.
  if (journal->committed) {
    // No target is compared or moved on this path; only the version and the folder are left to
    // settle.
    if (record) {
      if (auto recorded = record(journal->version); !recorded) return recorded.take_error();
    }
    if (auto removed = remove_transaction_dir(config, installation); !removed) return removed.take_error();
    return RecoveryOutcome{journal->version, true};
  }

  // 10.1: every backup must still be what the journal says before anything is touched.
  const std::string transaction_path = installation.path + "/" + kTransaction;
  for (const auto& entry : journal->entries) {
    // This is a pass of its own because undoing starts at the end: with three entries and a
    // damaged "backup/0", a single pass would have changed targets 2 and 1 before finding it.
    // Entries without intent are checked as well.
    if (entry.backup && !update::file_matches(transaction_path, *entry.backup)) return Error{codes::kRecoveryFailed};
  }
  ZARVO_CRASH_POINT(config, "recover-backups-verified");

  // 10.2: undo the moves, last entry first.
  for (std::size_t i = journal->entries.size(); i-- > 0;) {
    // The loop condition tests i before lowering it, so three entries are visited as 2, 1, 0 and
    // an empty journal skips the loop without the unsigned index wrapping.
    const JournalEntry& entry = journal->entries[i];
    // An entry without intent is taken as never begun, so its target is left alone.
    if (!entry.intent) continue;
    // Only the check inside join_record_path matters here; the joined path itself is not used.
    auto target = update::join_record_path(installation.path, entry.path);
    if (!target) return target.take_error();
    if (entry.backup) {
      const update::FileHash expected{entry.path, entry.backup->bytes, entry.backup->sha256};
      // The target may already be the old file, because its move never happened or an earlier
      // recovery put it back.
      if (update::file_matches(installation.path, expected)) continue;
      if (auto restored = restore_entry(config, installation, transaction_dir->get(), i, entry); !restored) {
        return restored.take_error();
      }
      // A successful rename says nothing about the content, so the target is hashed again by its
      // path; on a mismatch the journal and the backups stay.
      if (!update::file_matches(installation.path, expected)) return Error{codes::kRecoveryFailed};
    } else {
      // An entry without backup had no earlier file to save, so undoing it means deleting the
      // target.
      if (auto deleted = delete_added_file(config, installation, entry); !deleted) return deleted.take_error();
    }
  }
  ZARVO_CRASH_POINT(config, "recover-rolled-back");

  // 10.3-10.4
  if (record) {
    if (auto recorded = record(journal->fromVersion); !recorded) return recorded.take_error();
  }
  if (auto removed = remove_transaction_dir(config, installation); !removed) return removed.take_error();
  return RecoveryOutcome{journal->fromVersion, false};
}

}  // namespace zarvo::patch
