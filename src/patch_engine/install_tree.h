// Walking the installation by folder handles: every step opens the next component relative to
// the folder already open, refuses symbolic links and mount points, and never follows a link, so
// nothing swapped in after a check can redirect a write.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "src/patch_engine/patcher_config.h"
#include "src/update_protocol/result.h"
#include "src/update_protocol/unique_fd.h"

namespace zarvo::patch {

using update::Error;
using update::Result;
using update::Status;
using update::UniqueFd;

// The installation folder: its canonical path and an open handle on it.
struct InstallDir {
  std::string path;
  UniqueFd fd;
};

// What an entry is, read without following a link.
struct EntryInfo {
  enum class Kind { Absent, Regular, Directory, Symlink, Other } kind = Kind::Absent;
  bool mount_root = false;
  std::uint64_t size = 0;
  mode_t mode = 0;  // permission bits (07777)
  uid_t uid = 0;
  gid_t gid = 0;
  bool exists() const { return kind != Kind::Absent; }
  bool reparse_point() const { return kind == Kind::Symlink || mount_root; }
};

// The owner and permission bits a written file must carry.
struct FileOwnership {
  uid_t uid = 0;
  gid_t gid = 0;
  mode_t mode = 0644;
};

// Absent when the entry or a folder on its way does not exist; PATCH_STORAGE_ERROR when it cannot
// be examined for another reason.
Result<EntryInfo> examine(const PatcherConfig& config, int dir, const std::string& name);

// Opens a canonical absolute folder path component by component from "/" without following links:
// PATCH_PATH_INVALID when a component is a symbolic link or not a folder. Mount points on the way
// (a separate /opt, a bind mount of the program folder) are passed through: only entries inside
// the installation must stay on its file system.
Result<UniqueFd> open_dir_path(const PatcherConfig& config, const std::string& path);

// Opens the sub-folder `name` of `dir`. PATCH_PATH_INVALID when it is a link, a mount point or not a
// folder; PATCH_STORAGE_ERROR when it cannot be opened.
Result<UniqueFd> open_subdir(const PatcherConfig& config, int dir, const std::string& name);

// The folder that holds the last component of `record_path` below `base`, and that component's
// name. With FolderCreation::None, nullopt when a folder on the way does not exist; otherwise
// missing folders are made one level at a time, each followed by a flush of its parent
// (Flushed), or left for the caller's next flush of the file system (Deferred).
struct Parent {
  UniqueFd dir;
  std::string leaf;
};
enum class FolderCreation { None, Flushed, Deferred };
Result<std::optional<Parent>> walk_to_parent(const PatcherConfig& config, int base, std::string_view record_path,
                                             FolderCreation create);

// walk_to_parent for a series of record paths that mostly share their folders (a patch's files):
// the folder reached for one path is kept and used again for the next path in the same folder, so
// the folders on the way are examined once per run of paths rather than once per file. The kept
// handle goes on pointing at the folder that was examined, whatever is renamed above it.
class ParentWalker {
 public:
  ParentWalker(const PatcherConfig& config, int base, FolderCreation create)
      : config_(config), base_(base), create_(create) {}

  // The folder's handle (kept by the walker, valid until the next call) and the last component's
  // name; nullopt and errors as walk_to_parent gives them.
  struct Found {
    int dir;
    std::string leaf;
  };
  Result<std::optional<Found>> walk(std::string_view record_path);

 private:
  const PatcherConfig& config_;
  int base_;
  FolderCreation create_;
  std::optional<std::string> folder_;  // the folder part of the path walked last, when it succeeded
  std::optional<Parent> parent_;       // what that walk found (nullopt: a folder was missing)
};

// Flushes a folder; PATCH_STORAGE_ERROR on failure.
Status sync_dir(const PatcherConfig& config, int dir);

// Copies the regular file `from` (in `from_dir`) to the new file `to` (in `to_dir`, which must not
// exist), gives it `owner`, and flushes it. PATCH_STORAGE_ERROR on failure; a partial copy is removed.
Status copy_file_synced(const PatcherConfig& config, int from_dir, const std::string& from, int to_dir,
                        const std::string& to, const FileOwnership& owner);

// SHA-256 (lower-case hex) and size of an open file, read from its start in 256 KiB pieces at
// their offsets (the file position is left alone), so that it may run on a worker thread. It does
// not consult the fault hooks, which are not made for several threads: a caller consults
// io::read_fault on its own thread where the read belongs in the run's order.
struct FileDigest {
  std::uint64_t bytes = 0;
  std::string sha256;
};
Result<FileDigest> digest_fd(int fd);

}  // namespace zarvo::patch
