#include "src/patch_engine/apply_patch.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <optional>
#include <vector>

#include "src/patch_engine/display_version.h"
#include "src/patch_engine/fault_points.h"
#include "src/patch_engine/file_version.h"
#include "src/patch_engine/file_list.h"
#include "src/patch_engine/io.h"
#include "src/patch_engine/parallel_jobs.h"
#include "src/patch_engine/recover_transaction.h"
#include "src/patch_engine/transaction_dir.h"
#include "src/update_protocol/error_codes.h"
#include "src/update_protocol/installation.h"
#include "src/update_protocol/text_codec.h"
#include "src/update_protocol/version.h"

namespace zarvo::patch {

namespace codes = update::codes;

Status apply_patch(const PatcherConfig& config, const InstallDir& installation, const std::string& installed_version,
                   const PatchPackage& package, const CommitContext& context) {
  const Patch& patch = package.claims;

  // The installed version lies in [baseVersion, version).
  auto installed = update::parse_version(installed_version);
  if (!installed) return installed.take_error();
  auto base = update::parse_version(patch.baseVersion);
  if (!base) return base.take_error();
  if (installed.value() < base.value()) return Error{codes::kBaseMismatch};
  auto target = update::parse_version(patch.version);
  if (!target) return target.take_error();
  if (!(installed.value() < target.value()) || package.payload_count() != patch.files.size()) {
    return Error{codes::kBaseMismatch};
  }

  // The file list, the base files and, for base 1.0.3, the old rendering library.
  if (auto files = validate_file_list(patch.files, FileListKind::Files); !files) return files;
  for (const auto& entry : patch.baseFiles) {
    if (!update::file_matches(installation.path, entry)) return Error{codes::kBaseMismatch};
  }
  if (patch.baseVersion == "1.0.3" &&
      !update::file_matches(installation.path, {kOldPdfiumPath, kOldPdfiumBytes, config.old_pdfium_sha256})) {
    return Error{codes::kBaseMismatch};
  }

  // No transaction may be in the way.
  if (auto checked = check_transaction_path(installation, kTransactionDirName); !checked) return checked;
  auto existing = examine(config, installation.fd.get(), kTransactionDirName);
  if (!existing) return existing.take_error();
  if (existing->exists()) return Error{codes::kRecoveryRequired};

  // The folders, one level each. What was made before a failure holds no journal and is
  // removed by the next start-up; the flush at the end of the staging puts them on disk before
  // the first journal names anything in them.
  if (io::mkdir_at(config, installation.fd.get(), kTransactionDirName, 0700) != 0) return Error{codes::kStorageError};
  ZARVO_CRASH_POINT(config, "apply-transaction-created");
  auto transaction_dir = open_subdir(config, installation.fd.get(), kTransactionDirName);
  if (!transaction_dir) return transaction_dir.take_error();
  if (io::mkdir_at(config, transaction_dir->get(), kBackupDirName, 0700) != 0 ||
      io::mkdir_at(config, transaction_dir->get(), kStageDirName, 0700) != 0) {
    return Error{codes::kStorageError};
  }
  ZARVO_CRASH_POINT(config, "apply-folders-created");

  // Stage the files under the first journal.
  Journal journal{installed_version, patch.version, false, {}};
  if (auto staged = stage_patch_files(config, installation, transaction_dir->get(), package, journal); !staged) {
    (void)remove_transaction_dir(config, installation);
    return staged;
  }

  // Commit; a failure rolls back below.
  auto committed = commit_patch(config, installation, transaction_dir->get(), journal, package, context);
  if (committed) {
    (void)remove_transaction_dir(config, installation);
    return {};
  }

  // Roll back at once from the journal as last written.
  // The version it settles on is recorded (best effort, as after any failed apply) before the
  // folder is removed.
  auto rollback = recover_transaction(config, installation, [&](const std::string& version) {
    (void)write_display_version(config, context.uninstall_key, version);
    return Status{};
  });
  if (!rollback) return Error{codes::kRollbackFailed};
  // The commit point was reached although a step after it reported a failure (the flush that
  // followed the committed journal's move): the installation now holds the verified new version,
  // the recovery rolled it forward, and the run reports that truth rather than a failure.
  if (rollback->rolled_forward) return {};
  return committed;
}

Status stage_patch_files(const PatcherConfig& config, const InstallDir& installation, int transaction_dir,
                         const PatchPackage& package, Journal& journal) {
  const Patch& patch = package.claims;
  auto backup_dir = open_subdir(config, transaction_dir, kBackupDirName);
  if (!backup_dir) return backup_dir.take_error();
  auto stage_dir = open_subdir(config, transaction_dir, kStageDirName);
  if (!stage_dir) return stage_dir.take_error();

  // Each entry is examined and backed up in list order on this thread. Writing the staged files
  // and hashing the backups read only their own files, so they are left for a few threads: the
  // staged files once every entry is examined, the backups while the flush below runs. Each
  // entry's results are then judged in list order, its backup before its staged file, so the
  // first failing step in list order decides the error as when each entry was done in turn.
  struct Deferred {
    std::optional<UniqueFd> backup;  // open on "backup/<i>" when the target existed
    FileOwnership owner;
    Result<FileDigest> digest = Error{codes::kStorageError};
    Status staged;
  };
  std::vector<Deferred> deferred;
  deferred.reserve(patch.files.size());
  auto write_staged = [&] {
    run_parallel_jobs(deferred.size(), [&](std::size_t i) {
      const std::string name = std::to_string(i);
      // Copied from the package file as it was verified, with the owner and mode of the file it
      // replaces.
      auto written = write_new_file(
          config, stage_dir->get(), name, [&](int fd) { return package.copy_payload(config, i, fd); },
          &deferred[i].owner);
      if (!written) {
        deferred[i].staged = written.take_error();
        return;
      }
      ZARVO_CRASH_POINT(config, "stage-file-written");
    });
  };
  auto hash_backups = [&](const std::function<void()>& alongside) {
    run_parallel_jobs(
        deferred.size(),
        [&](std::size_t i) {
          if (deferred[i].backup) deferred[i].digest = digest_fd(deferred[i].backup->get());
        },
        alongside);
  };
  // The first failure of the deferred steps in list order, else nullopt.
  auto first_deferred_failure = [&]() -> std::optional<Error> {
    for (const auto& d : deferred) {
      if (d.backup && !d.digest) return d.digest.take_error();
      if (!d.staged) return d.staged.take_error();
    }
    return std::nullopt;
  };

  ParentWalker parents(config, installation.fd.get(), FolderCreation::None);
  for (std::size_t i = 0; i < patch.files.size(); ++i) {
    // A failing step of this entry: a deferred step of an earlier entry that fails would have
    // stopped the staging first.
    auto fail = [&](Status failed) -> Status {
      write_staged();
      hash_backups({});
      if (auto earlier = first_deferred_failure()) return *earlier;
      return failed;
    };
    const update::FileHash& entry = patch.files[i];
    const std::string name = std::to_string(i);

    // The payload once more against its entry (its digest was taken when it was read).
    if (entry.bytes != package.payload_size(i) || package.payload_sha256(i) != update::ascii_lower(entry.sha256)) {
      return fail(Error{codes::kChecksumFailed});
    }

    // The target, and a backup when it exists. Only a missing entry counts as absent: one that
    // cannot be examined stops the staging, since treating it as absent would lose it on rollback.
    if (auto joined = update::join_record_path(installation.path, entry.path); !joined) return fail(joined.take_error());
    auto parent = parents.walk(entry.path);
    if (!parent) return fail(parent.take_error());
    std::optional<update::FileHash> backup;
    Deferred work;
    work.owner = FileOwnership{::geteuid(), ::getegid(), 0644};
    if (parent->has_value()) {
      const int dir = (*parent)->dir;
      const std::string& leaf = (*parent)->leaf;
      auto info = examine(config, dir, leaf);
      if (!info) return fail(info.take_error());
      if (info->exists()) {
        if (info->reparse_point() || info->kind != EntryInfo::Kind::Regular || info->size > (1ull << 30)) {
          return fail(Error{codes::kPathInvalid});
        }
        work.owner = FileOwnership{info->uid, info->gid, info->mode};
        // The backup is a second link to the file being replaced: the commit moves the new file
        // over the name, so the old content stays untouched under "backup/<i>", with its owner and
        // mode. Where the file system refuses links, a flushed copy with the same owner and mode is
        // made instead.
        if (io::link_at(config, dir, leaf.c_str(), backup_dir->get(), name.c_str()) != 0) {
          if (errno != EXDEV && errno != EPERM && errno != EMLINK && errno != EOPNOTSUPP) {
            return fail(Error{codes::kStorageError});
          }
          if (auto copied = copy_file_synced(config, dir, leaf, backup_dir->get(), name, work.owner); !copied) {
            return fail(copied);
          }
        }
        // Opened and counted as read now; hashed with the others below.
        UniqueFd copy(io::open_at(config, backup_dir->get(), name.c_str(), O_RDONLY | O_NONBLOCK));
        if (!copy.valid() || io::read_fault(config) != 0) return fail(Error{codes::kStorageError});
        work.backup = std::move(copy);
        backup = update::FileHash{std::string(kBackupDirName) + "/" + name, 0, ""};
        ZARVO_CRASH_POINT(config, "stage-backup-made");
      }
    }
    deferred.push_back(std::move(work));
    journal.entries.push_back(JournalEntry{entry.path, backup, false});
  }

  // The staged files, then every backup and staged file, and the folders naming them, reach the
  // disk (one flush of the installation's file system, so the disk is waited for once rather
  // than once per file) before the journal names them; the backups are hashed meanwhile.
  write_staged();
  Status flushed;
  if (std::all_of(deferred.begin(), deferred.end(), [](const Deferred& d) { return d.staged.ok(); })) {
    hash_backups([&] { flushed = flush_file_system(config, installation.fd.get()); });
  } else {
    hash_backups({});
  }
  if (auto failed = first_deferred_failure()) return *failed;
  if (!flushed) return flushed;
  for (std::size_t i = 0; i < deferred.size(); ++i) {
    if (!deferred[i].backup) continue;
    update::FileHash& described = *journal.entries[i].backup;
    described.bytes = deferred[i].digest->bytes;
    described.sha256 = std::move(deferred[i].digest->sha256);
  }
  deferred.clear();
  ZARVO_CRASH_POINT(config, "stage-flushed");
  return write_journal(config, transaction_dir, journal);
}

Status commit_patch(const PatcherConfig& config, const InstallDir& installation, int transaction_dir, Journal& journal,
                    const PatchPackage& package, const CommitContext& context) {
  auto stage_dir = open_subdir(config, transaction_dir, kStageDirName);
  if (!stage_dir) return stage_dir.take_error();

  // The journal on disk names every move before the first file is touched. All entries are
  // marked in one journal write; the recovery treats a marked entry whose file was never moved as
  // unchanged (its target still matches the backup, or an added file is absent).
  for (auto& entry : journal.entries) entry.intent = true;
  if (auto written = write_journal(config, transaction_dir, journal); !written) return written;
  ZARVO_CRASH_POINT(config, "commit-intent-written");

  ParentWalker parents(config, installation.fd.get(), FolderCreation::Deferred);
  for (std::size_t i = 0; i < journal.entries.size(); ++i) {
    const JournalEntry& entry = journal.entries[i];
    if (auto joined = update::join_record_path(installation.path, entry.path); !joined) return joined.take_error();
    auto parent = parents.walk(entry.path);
    if (!parent) return parent.take_error();
    const std::string staged = std::to_string(i);
    if (io::rename_at(config, stage_dir->get(), staged.c_str(), (*parent)->dir, (*parent)->leaf.c_str()) != 0) {
      return Error{codes::kStorageError};
    }
    ZARVO_CRASH_POINT(config, "commit-file-moved");
  }
  // The moves, and any folder made for them, reach the disk before anything relies on them.
  // Meanwhile the result is hashed file by file on a few threads (reading it needs no flush); a
  // failed flush is reported before a file that does not match, as when one followed the other.
  const auto& files = package.claims.files;
  std::vector<char> matches(files.size(), 0);
  Status flushed;
  run_parallel_jobs(
      files.size(), [&](std::size_t i) { matches[i] = update::file_matches(installation.path, files[i]) ? 1 : 0; },
      [&] {
        flushed = flush_file_system(config, installation.fd.get());
        if (flushed) ZARVO_CRASH_POINT(config, "commit-moves-flushed");
      });
  if (!flushed) return flushed;

  // The result, file by file, and the program's own version.
  for (char matched : matches) {
    if (!matched) return Error{codes::kChecksumFailed};
  }
  ZARVO_CRASH_POINT(config, "commit-files-verified");
  auto version = read_product_version(config, installation, kProgramExecutable);
  if (!version) return version.take_error();
  if (version.value() != context.version) return Error{codes::kVersionInvalid};

  // The installed version, then the commit point.
  if (auto written = write_display_version(config, context.uninstall_key, context.version); !written) return written;
  journal.committed = true;
  if (auto written = write_journal(config, transaction_dir, journal); !written) return written;
  ZARVO_CRASH_POINT(config, "commit-point-passed");
  return {};
}

}  // namespace zarvo::patch
