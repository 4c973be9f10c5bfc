/*
 * Wraps the file system calls of the patch engine so that test builds can make them fail and
 * record them, while other builds make the plain call. A wrapper asks for a planned fault,
 * performs the call and, for many operations that change or flush something, reports success as a
 * tab-joined line. Planned faults look like real ones: errno is set and the failure value
 * returned. Opens, reads, writes and flushes are repeated after EINTR, and the two bulk helpers
 * also continue after partial transfers.
 */
#include "src/patch_engine/io.h"

#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <string>
#include <vector>

namespace zarvo::patch::io {

namespace {

// In test builds: the errno of a planned fault for this call, else 0.
inline int planned_fault(const PatcherConfig& config, IoOp op) {
#ifdef ZARVO_PATCH_FAULTS
  return config.faults ? config.faults->io_error(op) : 0;
#else
  (void)config;
  (void)op;
  return 0;
#endif
}

#ifdef ZARVO_PATCH_FAULTS
// "<device>:<inode>" of an open object, or of the entry `name` in `dir` (not following a link).
std::string object_id(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return "?";
  return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}
std::string device_id(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return "?";
  return std::to_string(st.st_dev);
}
std::string entry_id(int dir, const char* name) {
  struct stat st {};
  if (::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return "?";
  return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}
// Reports a call that succeeded; the fields are joined with tabs.
template <typename... Fields>
void report_done(const PatcherConfig& config, const Fields&... fields) {
  if (!config.faults) return;
  std::string line;
  ((line += (line.empty() ? "" : "\t"), line += fields), ...);
  config.faults->io_done(line);
}
#define ZARVO_IO_DONE(config, ...) report_done((config), __VA_ARGS__)
#else
// The arguments disappear unevaluated here, so a call may mention a variable that exists only in
// fault builds, as unlink_at does with `removed`.
#define ZARVO_IO_DONE(config, ...) ((void)0)
#endif

// Returns -1 from the enclosing function, so it suits only wrappers with that failure value.
// copy_range and write_all return other types and spell the check out.
#define ZARVO_IO_FAULT(config, op) \
  do {                              \
    if (int e = planned_fault((config), (op))) { \
      errno = e;                    \
      return -1;                    \
    }                               \
  } while (0)

}  // namespace

int open_at(const PatcherConfig& config, int dir, const char* name, int flags, mode_t mode) {
  ZARVO_IO_FAULT(config, (flags & O_CREAT) ? IoOp::Create : IoOp::Open);
  int fd;
  do {
    // Close-on-exec and no-follow are added for every caller. O_NOFOLLOW guards the last component
    // only, so callers pass single names relative to a folder handle.
    fd = ::openat(dir, name, flags | O_CLOEXEC | O_NOFOLLOW, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd >= 0 && (flags & O_CREAT)) ZARVO_IO_DONE(config, "create", object_id(dir), name, object_id(fd));
  return fd;
}

ssize_t read_some(const PatcherConfig& config, int fd, void* buffer, std::size_t size) {
  ZARVO_IO_FAULT(config, IoOp::Read);
  ssize_t n;
  do {
    n = ::read(fd, buffer, size);
  } while (n < 0 && errno == EINTR);
  return n;
}

// Reads nothing itself. It lets a caller take a planned read fault in order when the bytes are
// read by digest_fd, which bypasses these wrappers.
int read_fault(const PatcherConfig& config) {
  ZARVO_IO_FAULT(config, IoOp::Read);
  return 0;
}

int fsync_fd(const PatcherConfig& config, int fd) {
  ZARVO_IO_FAULT(config, IoOp::Fsync);
#ifdef ZARVO_PATCH_FAULTS
  // A left-out flush still counts as made: the trace records what the program asked for.
  if (config.faults && config.faults->skip_flush()) {
    ZARVO_IO_DONE(config, "fsync", object_id(fd));
    return 0;
  }
#endif
  int rc;
  do {
    rc = ::fsync(fd);
  } while (rc != 0 && errno == EINTR);
  if (rc == 0) ZARVO_IO_DONE(config, "fsync", object_id(fd));
  return rc;
}

// Flushes the whole file system that holds `fd`, so one call can cover many files and folders. The
// trace therefore names the device rather than an inode, and planned faults share the kind used
// for fsync.
int syncfs_fd(const PatcherConfig& config, int fd) {
  ZARVO_IO_FAULT(config, IoOp::Fsync);
#ifdef ZARVO_PATCH_FAULTS
  if (config.faults && config.faults->skip_flush()) {
    ZARVO_IO_DONE(config, "syncfs", device_id(fd));
    return 0;
  }
#endif
  int rc;
  do {
    rc = ::syncfs(fd);
  } while (rc != 0 && errno == EINTR);
  if (rc == 0) ZARVO_IO_DONE(config, "syncfs", device_id(fd));
  return rc;
}

int rename_at(const PatcherConfig& config, int from_dir, const char* from, int to_dir, const char* to) {
  ZARVO_IO_FAULT(config, IoOp::Rename);
  const int rc = ::renameat(from_dir, from, to_dir, to);
  if (rc == 0) ZARVO_IO_DONE(config, "rename", object_id(from_dir), from, object_id(to_dir), to);
  return rc;
}

int link_at(const PatcherConfig& config, int from_dir, const char* from, int to_dir, const char* to) {
  ZARVO_IO_FAULT(config, IoOp::Link);
  const int rc = ::linkat(from_dir, from, to_dir, to, 0);  // links the entry itself, never a link's target
  if (rc == 0) ZARVO_IO_DONE(config, "link", object_id(from_dir), from, object_id(to_dir), to);
  return rc;
}

int unlink_at(const PatcherConfig& config, int dir, const char* name, int flags) {
  ZARVO_IO_FAULT(config, IoOp::Unlink);
#ifdef ZARVO_PATCH_FAULTS
  // The identity must be taken before the removal, since afterwards the name no longer leads to an
  // inode.
  const std::string removed = config.faults ? entry_id(dir, name) : std::string();
#endif
  const int rc = ::unlinkat(dir, name, flags);
  if (rc == 0) ZARVO_IO_DONE(config, "unlink", object_id(dir), name, removed);
  return rc;
}

int mkdir_at(const PatcherConfig& config, int dir, const char* name, mode_t mode) {
  ZARVO_IO_FAULT(config, IoOp::Mkdir);
  // The process umask can remove bits from `mode`; a caller that needs exact bits sets them
  // afterwards, as walk_to_parent does.
  const int rc = ::mkdirat(dir, name, mode);
  if (rc == 0) ZARVO_IO_DONE(config, "mkdir", object_id(dir), name, entry_id(dir, name));
  return rc;
}

int statx_at(const PatcherConfig& config, int dir, const char* name, int flags, struct statx* out) {
  ZARVO_IO_FAULT(config, IoOp::Stat);
  // AT_NO_AUTOMOUNT keeps a mere examination from triggering a mount at the entry.
  return ::statx(dir, name, flags | AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
                 STATX_TYPE | STATX_MODE | STATX_UID | STATX_GID | STATX_SIZE | STATX_INO, out);
}

int fchown_fd(const PatcherConfig& config, int fd, uid_t uid, gid_t gid) {
  ZARVO_IO_FAULT(config, IoOp::Chown);
  return ::fchown(fd, uid, gid);
}

int fchmod_fd(const PatcherConfig& config, int fd, mode_t mode) {
  // Mode changes share the fault kind of owner changes, so a fault planned for that kind can hit
  // either call.
  ZARVO_IO_FAULT(config, IoOp::Chown);
  return ::fchmod(fd, mode);
}

// Copies `size` bytes from `offset` in the source to the target's current position, leaving the
// source's own position alone. On Failed or ShortSource the bytes already copied stay in the
// target, and cleaning up is left to the caller.
CopyOutcome copy_range(const PatcherConfig& config, int from, std::uint64_t offset, int to, std::uint64_t size) {
  loff_t in = static_cast<loff_t>(offset);
  bool in_kernel = true;
  std::vector<std::uint8_t> buffer;
  while (size > 0) {
    if (int e = planned_fault(config, IoOp::Write)) {
      errno = e;
      return CopyOutcome::Failed;
    }
    const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(size, 1ull << 30));
    if (in_kernel) {
      // The kernel advances `in` by the bytes it copied, so if a later piece has to use the
      // buffer, it continues at the right place.
      const ssize_t n = ::copy_file_range(from, &in, to, nullptr, piece, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
        in_kernel = false;  // not between these two files: copy through a buffer
        continue;
      }
      if (n < 0) return CopyOutcome::Failed;
      // The source ended early: with 10 bytes wanted and 6 available, the first pass copies 6 and
      // the next gets 0 with 4 still due.
      if (n == 0) return CopyOutcome::ShortSource;
      size -= static_cast<std::uint64_t>(n);
      continue;
    }
    if (int e = planned_fault(config, IoOp::Read)) {
      errno = e;
      return CopyOutcome::Failed;
    }
    // The buffer is sized only once the kernel copy has been ruled out, and holds at most 1 MiB
    // however large the piece is.
    buffer.resize(std::min<std::size_t>(piece, 1 << 20));
    const ssize_t n = ::pread(from, buffer.data(), buffer.size(), in);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return CopyOutcome::Failed;
    if (n == 0) return CopyOutcome::ShortSource;
    // write_all finishes the whole chunk or fails, so `in` and `size` can both move by the full
    // count read.
    if (!write_all(config, to, std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(n)))) {
      return CopyOutcome::Failed;
    }
    in += n;
    size -= static_cast<std::uint64_t>(n);
  }
  return CopyOutcome::Copied;
}

bool write_all(const PatcherConfig& config, int fd, std::span<const std::uint8_t> bytes) {
  const std::uint8_t* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    // The fault is asked for before each write, not once per call, so a test can also fail after
    // part of the data has been written.
    if (int e = planned_fault(config, IoOp::Write)) {
      errno = e;
      return false;
    }
    const ssize_t n = ::write(fd, data, left);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    // A write that accepts nothing would repeat forever. It sets no errno of its own, so EIO is
    // supplied for the caller.
    if (n == 0) {
      errno = EIO;
      return false;
    }
    // After a short write the rest is offered again: if 100 bytes are given and 60 accepted, the
    // next call starts at byte 60 with 40 left.
    data += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace zarvo::patch::io
