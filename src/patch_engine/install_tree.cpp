/*
 * Reaches files below a folder handle one component at a time, and copies and hashes them. A walk
 * examines each name, creates it if the caller allows, opens it relative to the current handle and
 * then moves on to the new handle, so a path is not resolved again from the top. ParentWalker
 * keeps the last folder reached for runs of neighbouring paths. Handles are owned by UniqueFd and
 * close on every return. Links, mount points and non-folders on a walk give a path error, most
 * other failures a storage error.
 */
#include "src/patch_engine/install_tree.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "src/patch_engine/io.h"
#include "src/platform/reparse_point.h"
#include "src/update_protocol/error_codes.h"
#include "src/update_protocol/text_codec.h"

namespace zarvo::patch {

namespace codes = update::codes;

Result<EntryInfo> examine(const PatcherConfig& config, int dir, const std::string& name) {
  struct statx st {};
  if (io::statx_at(config, dir, name.c_str(), 0, &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return EntryInfo{};
    return Error{codes::kStorageError};
  }
  EntryInfo info;
  if (S_ISREG(st.stx_mode)) {
    info.kind = EntryInfo::Kind::Regular;
  } else if (S_ISDIR(st.stx_mode)) {
    info.kind = EntryInfo::Kind::Directory;
  } else if (S_ISLNK(st.stx_mode)) {
    info.kind = EntryInfo::Kind::Symlink;
  } else {
    info.kind = EntryInfo::Kind::Other;
  }
  // A symbolic link already counts as a reparse point by its kind, so only other entries need the
  // mount probe.
  if (info.kind != EntryInfo::Kind::Symlink) {
    const auto probe = platform::probe_reparse_point(dir, name.c_str());
    if (probe.error != 0) return Error{codes::kStorageError};
    info.mount_root = probe.state == platform::ReparseState::ReparsePoint;
  }
  info.size = st.stx_size;
  info.mode = st.stx_mode & 07777;
  info.uid = st.stx_uid;
  info.gid = st.stx_gid;
  return info;
}

Result<UniqueFd> open_subdir(const PatcherConfig& config, int dir, const std::string& name) {
  UniqueFd fd(io::open_at(config, dir, name.c_str(), O_RDONLY | O_DIRECTORY));
  if (!fd.valid()) {
    // Because links are not followed, opening one as a folder fails with ELOOP or ENOTDIR. Both
    // mean a wrong kind of entry rather than a storage failure.
    if (errno == ELOOP || errno == ENOTDIR) return Error{codes::kPathInvalid};
    return Error{codes::kStorageError};
  }
  // The probe looks at the open handle, so its answer concerns the folder that will be used even
  // if the name has since been given to another one.
  const auto probe = platform::probe_reparse_point_fd(fd.get());
  if (probe.error != 0) return Error{codes::kStorageError};
  if (probe.state == platform::ReparseState::ReparsePoint) return Error{codes::kPathInvalid};
  return fd;
}

Result<UniqueFd> open_dir_path(const PatcherConfig& config, const std::string& path) {
  if (path.empty() || path.front() != '/') return Error{codes::kPathInvalid};
  UniqueFd dir(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.valid()) return Error{codes::kStorageError};
  std::size_t start = 1;
  while (start < path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    const std::string component = path.substr(start, slash - start);
    start = slash + 1;
    // Doubled and trailing slashes produce empty components, which are skipped: "/opt//app/" opens
    // "opt" and then "app".
    if (component.empty()) continue;
    if (component == "." || component == "..") return Error{codes::kPathInvalid};
    UniqueFd next(io::open_at(config, dir.get(), component.c_str(), O_RDONLY | O_DIRECTORY));
    if (!next.valid()) return Error{errno == ELOOP || errno == ENOTDIR ? codes::kPathInvalid : codes::kStorageError};
    dir = std::move(next);
  }
  return dir;
}

Result<std::optional<Parent>> walk_to_parent(const PatcherConfig& config, int base, std::string_view record_path,
                                             FolderCreation create) {
  // The walk replaces its handle at each level, so it starts from a duplicate and leaves the
  // caller's `base` open. A path without a slash returns this duplicate as the parent.
  UniqueFd dir(::fcntl(base, F_DUPFD_CLOEXEC, 0));
  if (!dir.valid()) return Error{codes::kStorageError};
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = record_path.find('/', start);
    if (slash == std::string_view::npos) break;
    const std::string component(record_path.substr(start, slash - start));
    start = slash + 1;
    auto info = examine(config, dir.get(), component);
    if (!info) return info.take_error();
    const bool made = !info->exists();
    if (made) {
      if (create == FolderCreation::None) return std::optional<Parent>();
      if (io::mkdir_at(config, dir.get(), component.c_str(), 0755) != 0) return Error{codes::kStorageError};
      if (create == FolderCreation::Flushed) {
        // The parent is flushed before the walk goes deeper, so each new folder's entry is on disk
        // before anything is created inside it.
        if (auto synced = sync_dir(config, dir.get()); !synced) return synced.take_error();
      }
    } else if (info->reparse_point() || info->kind != EntryInfo::Kind::Directory) {
      return Error{codes::kPathInvalid};
    }
    // The folder is opened even if it was just examined or made, and open_subdir repeats the link
    // and mount checks in case the name changed in between.
    auto next = open_subdir(config, dir.get(), component);
    if (!next) return next.take_error();
    // Program folders are readable by every user whatever the starter's umask.
    if (made && io::fchmod_fd(config, next->get(), 0755) != 0) return Error{codes::kStorageError};
    dir = std::move(next).value();
  }
  // For "notices/a/b.txt" the loop has passed "notices" and "a", and the leaf is "b.txt". The leaf
  // itself is not examined.
  return std::optional<Parent>(Parent{std::move(dir), std::string(record_path.substr(start))});
}

Result<std::optional<ParentWalker::Found>> ParentWalker::walk(std::string_view record_path) {
  const std::size_t slash = record_path.rfind('/');
  const std::string_view folder = slash == std::string_view::npos ? std::string_view() : record_path.substr(0, slash);
  const std::string leaf(slash == std::string_view::npos ? record_path : record_path.substr(slash + 1));
  if (!folder_ || *folder_ != folder) {
    // Forgetting the key first means that a failed walk is not mistaken for a kept result on the
    // next call.
    folder_.reset();
    auto parent = walk_to_parent(config_, base_, record_path, create_);
    if (!parent) return parent.take_error();
    parent_ = std::move(parent).value();
    folder_ = std::string(folder);
  }
  // A missing folder is remembered too. Further paths in it return nullopt without another look,
  // so a folder created meanwhile goes unnoticed until a different folder has been walked.
  if (!parent_) return std::optional<Found>();
  return std::optional<Found>(Found{parent_->dir.get(), leaf});
}

Status sync_dir(const PatcherConfig& config, int dir) {
  if (io::fsync_fd(config, dir) != 0) return Error{codes::kStorageError};
  return {};
}

Status copy_file_synced(const PatcherConfig& config, int from_dir, const std::string& from, int to_dir,
                        const std::string& to, const FileOwnership& owner) {
  UniqueFd source(io::open_at(config, from_dir, from.c_str(), O_RDONLY | O_NONBLOCK));
  if (!source.valid()) return Error{codes::kStorageError};
  struct stat st {};
  if (::fstat(source.get(), &st) != 0 || !S_ISREG(st.st_mode)) return Error{codes::kStorageError};
  // O_EXCL makes an existing target an error, and that early return leaves it untouched. Mode 0600
  // keeps the copy private until its owner and final mode are set.
  UniqueFd target(io::open_at(config, to_dir, to.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600));
  if (!target.valid()) return Error{codes::kStorageError};
  bool ok = true;
  std::vector<std::uint8_t> buffer(1 << 20);
  while (ok) {
    const ssize_t n = io::read_some(config, source.get(), buffer.data(), buffer.size());
    if (n < 0) ok = false;
    if (n <= 0) break;
    ok = io::write_all(config, target.get(), std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(n)));
  }
  // The owner is changed before the mode because fchown can clear set-user-ID and set-group-ID
  // bits. The flush comes last so that it covers the data and both changes.
  ok = ok && io::fchown_fd(config, target.get(), owner.uid, owner.gid) == 0 &&
       io::fchmod_fd(config, target.get(), owner.mode) == 0 && io::fsync_fd(config, target.get()) == 0;
  // The close stands on the left so that it runs even after an earlier failure, and its own error
  // also makes the copy fail.
  ok = (::close(target.release()) == 0) && ok;
  if (!ok) {
    ::unlinkat(to_dir, to.c_str(), 0);
    return Error{codes::kStorageError};
  }
  return {};
}

Result<FileDigest> digest_fd(int fd) {
  update::Sha256 hash;
  FileDigest out;
  std::vector<std::uint8_t> buffer(update::kHashPieceBytes);
  while (true) {
    // The running byte count doubles as the read offset, so a short read simply continues where it
    // ended.
    const ssize_t n = ::pread(fd, buffer.data(), buffer.size(), static_cast<off_t>(out.bytes));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Error{codes::kStorageError};
    if (n == 0) break;
    hash.update(buffer.data(), static_cast<std::size_t>(n));
    out.bytes += static_cast<std::uint64_t>(n);
  }
  out.sha256 = hash.hex_digest();
  return out;
}

}  // namespace zarvo::patch
