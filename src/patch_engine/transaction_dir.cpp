/*
 * Creates, moves and deletes files by name relative to open folder descriptors, and makes those
 * changes durable in a fixed order. write_new_file does the creating; write_file_synced adds a
 * flush for the single file, while a caller with a batch can follow it with one flush_file_system.
 * remove_transaction_dir works in passes: check_transaction_tree looks through the whole tree,
 * then the journal is deleted and flushed, and only then does delete_tree empty the folder.
 * Keeping that order is what lets a removal stop at any point and be taken up again by the next
 * run.
 */
#include "src/patch_engine/transaction_dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <vector>

#include "src/patch_engine/fault_points.h"
#include "src/patch_engine/journal.h"
#include "src/patch_engine/parallel_jobs.h"
#include "src/update_protocol/error_codes.h"
#include "src/update_protocol/installation.h"
#include "src/update_protocol/record_path.h"

namespace zarvo::patch {

namespace codes = update::codes;

namespace {

// The names in a folder, without "." and "..". nullopt when it cannot be listed.
std::optional<std::vector<std::string>> list_names(const PatcherConfig& config, int dir) {
#ifdef ZARVO_PATCH_FAULTS
  if (config.faults) {
    if (int e = config.faults->io_error(IoOp::List)) {
      errno = e;
      return std::nullopt;
    }
  }
#else
  (void)config;
#endif
  // The folder is opened anew because closedir closes the descriptor it was given, and the caller
  // still needs dir. A dup would share its read position with dir, so a second listing of the same
  // folder could start at the end.
  const int copy = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (copy < 0) return std::nullopt;
  DIR* stream = ::fdopendir(copy);
  if (stream == nullptr) {
    ::close(copy);
    return std::nullopt;
  }
  std::vector<std::string> names;
  while (true) {
    // readdir returns null both at the end and on an error, and only errno tells them apart. It is
    // cleared before each call because a successful call need not reset it.
    errno = 0;
    const dirent* entry = ::readdir(stream);
    if (entry == nullptr) break;
    const std::string name(entry->d_name);
    if (name != "." && name != "..") names.push_back(name);
  }
  // Taken before closedir, which may change errno.
  const bool failed = errno != 0;
  ::closedir(stream);
  if (failed) return std::nullopt;
  return names;
}

// Deletes everything below `dir`, depth first. The tree has passed check_transaction_tree.
// The files of a folder are deleted a few at a time: deleting a file frees its blocks, and on a
// file system mounted with discard each free waits for the device, so several such waits overlap.
Status delete_tree(const PatcherConfig& config, int dir) {
  // All names are collected before the first deletion, so that deleting does not disturb a listing
  // still in progress.
  auto names = list_names(config, dir);
  if (!names) return Error{codes::kStorageError};
  // These point into *names, which does not change after this, so they stay valid while the jobs
  // run.
  std::vector<const std::string*> files;
  for (const auto& name : *names) {
    auto info = examine(config, dir, name);
    if (!info) return info.take_error();
    // A folder is emptied before it is removed, since AT_REMOVEDIR fails on one that still has
    // entries. A mount root is never entered: it lands among the files, where a plain unlink fails
    // on it and the removal ends with an error.
    if (info->kind == EntryInfo::Kind::Directory && !info->mount_root) {
      auto sub = open_subdir(config, dir, name);
      if (!sub) return sub.take_error();
      if (auto inner = delete_tree(config, sub->get()); !inner) return inner;
      if (io::unlink_at(config, dir, name.c_str(), AT_REMOVEDIR) != 0) return Error{codes::kStorageError};
    } else if (info->exists()) {
      files.push_back(&name);
    }
  }
  // Each job writes only its own element. A vector<bool> would pack several flags into one byte,
  // and writing those from different threads would be a data race.
  std::vector<char> deleted(files.size(), 0);
  run_parallel_jobs(files.size(), [&](std::size_t k) {
    // A failed job leaves its 0 in place and the others carry on; the loop after the jobs turns
    // any 0 into the error.
    if (io::unlink_at(config, dir, files[k]->c_str(), 0) != 0) return;
    deleted[k] = 1;
    ZARVO_CRASH_POINT(config, "remove-entry-deleted");
  });
  for (char done : deleted) {
    if (!done) return Error{codes::kStorageError};
  }
  return {};
}

}  // namespace

// Wraps the bytes in a fill function, so that creation, ownership and clean-up exist only once, in
// the overload below.
Result<UniqueFd> write_new_file(const PatcherConfig& config, int dir, const std::string& name,
                                std::span<const std::uint8_t> bytes, const FileOwnership* owner) {
  return write_new_file(
      config, dir, name,
      [&](int fd) { return io::write_all(config, fd, bytes) ? Status{} : Status{Error{codes::kStorageError}}; }, owner);
}

Result<UniqueFd> write_new_file(const PatcherConfig& config, int dir, const std::string& name,
                                const std::function<Status(int fd)>& fill, const FileOwnership* owner) {
  // Mode 0600 keeps other users from opening the file before its content and owner are settled.
  // O_EXCL refuses an existing name, so the clean-up below can only delete a file that was created
  // here.
  UniqueFd fd(io::open_at(config, dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600));
  if (!fd.valid()) return Error{codes::kStorageError};
  const FileOwnership fallback{::geteuid(), ::getegid(), 0644};
  const FileOwnership& wanted = owner != nullptr ? *owner : fallback;
  Status filled = fill(fd.get());
  // The owner is set before the mode because a change of owner can clear the set-user-ID and
  // set-group-ID bits. fchmod ignores the umask, so the fallback comes out as exactly 0644.
  if (filled && (io::fchown_fd(config, fd.get(), wanted.uid, wanted.gid) != 0 ||
                 io::fchmod_fd(config, fd.get(), wanted.mode) != 0)) {
    filled = Error{codes::kStorageError};
  }
  if (!filled) {
    fd.reset();
    ::unlinkat(dir, name.c_str(), 0);
    return filled.take_error();
  }
  // Start writing the data out now, so that the flush that makes it durable later has little
  // left to wait for. This only schedules the write; durability comes from that flush.
  (void)::sync_file_range(fd.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
  return fd;
}

Status write_file_synced(const PatcherConfig& config, int dir, const std::string& name,
                         std::span<const std::uint8_t> bytes, const FileOwnership* owner) {
  auto fd = write_new_file(config, dir, name, bytes, owner);
  if (!fd) return fd.take_error();
  bool ok = io::fsync_fd(config, fd->get()) == 0;
  // close stands before the &&, so it runs even when the flush failed. release() hands the
  // descriptor over, which lets the result of close be checked without UniqueFd closing it a
  // second time.
  ok = (::close(fd->release()) == 0) && ok;
  if (!ok) {
    ::unlinkat(dir, name.c_str(), 0);
    return Error{codes::kStorageError};
  }
  return {};
}

Status flush_file_system(const PatcherConfig& config, int fd) {
  if (io::syncfs_fd(config, fd) != 0) return Error{codes::kStorageError};
  return {};
}

Status replace_file(const PatcherConfig& config, int from_dir, const std::string& from, int to_dir, const std::string& to) {
  if (io::rename_at(config, from_dir, from.c_str(), to_dir, to.c_str()) != 0) return Error{codes::kStorageError};
  // The target's folder is flushed first, so that the new name is on disk before the loss of the
  // old one is. In the other order a power loss could leave the file under neither name.
  if (auto synced = sync_dir(config, to_dir); !synced) return synced;
  if (from_dir != to_dir) {
    if (auto synced = sync_dir(config, from_dir); !synced) return synced;
  }
  return {};
}

Status check_transaction_path(const InstallDir& installation, const std::string& relative) {
  auto joined = update::join_record_path(installation.path, relative);
  if (!joined) return joined.take_error();
  return {};
}

Status check_transaction_tree(const PatcherConfig& config, int dir, const std::string& relative) {
  auto names = list_names(config, dir);
  if (!names) return Error{codes::kStorageError};
  for (const auto& name : *names) {
    // The path grows with each level, from ".zarvo-patch-transaction/backup" to
    // ".zarvo-patch-transaction/backup/0", so the rule is applied to the whole path from the
    // installation and not just to the single name.
    const std::string path = relative + "/" + name;
    if (!update::is_valid_record_path(path)) return Error{codes::kPathInvalid};
    auto info = examine(config, dir, name);
    if (!info) return info.take_error();
    // Tested before the folder branch, so the walk does not descend into an entry that it refuses.
    if (info->reparse_point()) return Error{codes::kPathInvalid};
    if (info->kind == EntryInfo::Kind::Directory) {
      auto sub = open_subdir(config, dir, name);
      if (!sub) return sub.take_error();
      if (auto inner = check_transaction_tree(config, sub->get(), path); !inner) return inner;
    }
  }
  return {};
}

Status remove_transaction_dir(const PatcherConfig& config, const InstallDir& installation) {
  if (auto checked = check_transaction_path(installation, kTransactionDirName); !checked) return checked;
  auto info = examine(config, installation.fd.get(), kTransactionDirName);
  if (!info) return info.take_error();
  if (!info->exists()) return {};
  if (info->reparse_point()) return Error{codes::kPathInvalid};
  // A plain file of that name cannot be listed.
  if (info->kind != EntryInfo::Kind::Directory) return Error{codes::kStorageError};
  auto dir = open_subdir(config, installation.fd.get(), kTransactionDirName);
  if (!dir) return dir.take_error();
  if (auto checked = check_transaction_tree(config, dir->get(), kTransactionDirName); !checked) return checked;

  // The journal goes first: from then on the folder counts as unfinished and holds nothing the
  // next start-up would try to trust.
  auto journal = examine(config, dir->get(), kJournalName);
  if (!journal) return journal.take_error();
  if (journal->exists()) {
    if (io::unlink_at(config, dir->get(), kJournalName, 0) != 0) return Error{codes::kStorageError};
    // Without this flush the backups' deletions could reach the disk before the journal's. After a
    // power loss the next start-up would then read an uncommitted journal, miss its backups and
    // stop with kRecoveryFailed.
    if (auto synced = sync_dir(config, dir->get()); !synced) return synced;
    ZARVO_CRASH_POINT(config, "remove-journal-deleted");
  }
  if (auto deleted = delete_tree(config, dir->get()); !deleted) return deleted;
  // This fails if something was put into the folder after delete_tree listed it; the next run then
  // meets a folder without journal.
  if (io::unlink_at(config, installation.fd.get(), kTransactionDirName, AT_REMOVEDIR) != 0) {
    return Error{codes::kStorageError};
  }
  // A failed flush is reported although the folder is already gone from view; calling again then
  // finds nothing and succeeds.
  return sync_dir(config, installation.fd.get());
}

}  // namespace zarvo::patch
