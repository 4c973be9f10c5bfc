#include "patch_engine/io.h"

#include <unistd.h>

#include <cerrno>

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
    fd = ::openat(dir, name, flags | O_CLOEXEC | O_NOFOLLOW, mode);
  } while (fd < 0 && errno == EINTR);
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

int fsync_fd(const PatcherConfig& config, int fd) {
  ZARVO_IO_FAULT(config, IoOp::Fsync);
#ifdef ZARVO_PATCH_FAULTS
  if (config.faults && config.faults->skip_flush()) return 0;
#endif
  int rc;
  do {
    rc = ::fsync(fd);
  } while (rc != 0 && errno == EINTR);
  return rc;
}

int rename_at(const PatcherConfig& config, int from_dir, const char* from, int to_dir, const char* to) {
  ZARVO_IO_FAULT(config, IoOp::Rename);
  return ::renameat(from_dir, from, to_dir, to);
}

int link_at(const PatcherConfig& config, int from_dir, const char* from, int to_dir, const char* to) {
  ZARVO_IO_FAULT(config, IoOp::Link);
  return ::linkat(from_dir, from, to_dir, to, 0);  // links the entry itself, never a link's target
}

int unlink_at(const PatcherConfig& config, int dir, const char* name, int flags) {
  ZARVO_IO_FAULT(config, IoOp::Unlink);
  return ::unlinkat(dir, name, flags);
}

int mkdir_at(const PatcherConfig& config, int dir, const char* name, mode_t mode) {
  ZARVO_IO_FAULT(config, IoOp::Mkdir);
  return ::mkdirat(dir, name, mode);
}

int statx_at(const PatcherConfig& config, int dir, const char* name, int flags, struct statx* out) {
  ZARVO_IO_FAULT(config, IoOp::Stat);
  return ::statx(dir, name, flags | AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
                 STATX_TYPE | STATX_MODE | STATX_UID | STATX_GID | STATX_SIZE | STATX_INO, out);
}

int fchown_fd(const PatcherConfig& config, int fd, uid_t uid, gid_t gid) {
  ZARVO_IO_FAULT(config, IoOp::Chown);
  return ::fchown(fd, uid, gid);
}

int fchmod_fd(const PatcherConfig& config, int fd, mode_t mode) {
  ZARVO_IO_FAULT(config, IoOp::Chown);
  return ::fchmod(fd, mode);
}

bool write_all(const PatcherConfig& config, int fd, std::span<const std::uint8_t> bytes) {
  const std::uint8_t* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    if (int e = planned_fault(config, IoOp::Write)) {
      errno = e;
      return false;
    }
    const ssize_t n = ::write(fd, data, left);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {
      errno = EIO;
      return false;
    }
    data += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace zarvo::patch::io
