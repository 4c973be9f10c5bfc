/*
 * Tells whether a path or an open descriptor is a link or mount point, a plain entry, or absent.
 * Both probes ask statx without following links and leave the decision to classify. An Absent
 * result with error 0 means the name does not exist; a nonzero error means the probe itself
 * failed, so callers need to look at both.
 */
#include "src/platform/reparse_point.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace zarvo::platform {

namespace {

// Classifies what statx found. The mount-root attribute covers every mount, bind mounts of
// single files included; kernels without it fall back to comparing a folder's device with the
// device of its parent.
ReparseProbe classify(int dirfd, const char* name, int flags, const struct statx& st) {
  if (S_ISLNK(st.stx_mode)) return {ReparseState::ReparsePoint, true, 0};
  // The mask says whether the kernel reports this attribute at all; without that bit, a cleared
  // attribute proves nothing.
  if (st.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) {
    return {(st.stx_attributes & STATX_ATTR_MOUNT_ROOT) ? ReparseState::ReparsePoint : ReparseState::Plain, false, 0};
  }
  if (!S_ISDIR(st.stx_mode)) return {ReparseState::Plain, false, 0};
  // An open folder reaches its parent as ".." from its own descriptor; a folder named "a" uses
  // "a/..".
  const std::string parent = (flags & AT_EMPTY_PATH) ? std::string("..") : std::string(name) + "/..";
  struct stat up {};
  if (fstatat(dirfd, parent.c_str(), &up, 0) != 0) return {ReparseState::Absent, false, errno};
  // A folder on another device than its parent must be where a file system is mounted.
  const bool other_device = up.st_dev != makedev(st.stx_dev_major, st.stx_dev_minor);
  return {other_device ? ReparseState::ReparsePoint : ReparseState::Plain, false, 0};
}

}  // namespace

ReparseProbe probe_reparse_point(int dirfd, const char* name) {
  // The root folder is itself a mount root and would be reported as a reparse point without this
  // exception.
  if (dirfd == AT_FDCWD && std::strcmp(name, "/") == 0) return {ReparseState::Plain, false, 0};
  struct statx st {};
  if (statx(dirfd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_TYPE | STATX_INO, &st) != 0) {
    // errno is saved at once, before another call can change it.
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR) return {ReparseState::Absent, false, 0};
    return {ReparseState::Absent, false, error};
  }
  return classify(dirfd, name, 0, st);
}

ReparseProbe probe_reparse_point_fd(int fd) {
  struct statx st {};
  // With AT_EMPTY_PATH and an empty name, statx describes the descriptor itself, so no path is
  // looked up again.
  if (statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_INO, &st) != 0) {
    return {ReparseState::Absent, false, errno};
  }
  return classify(fd, "", AT_EMPTY_PATH, st);
}

}  // namespace zarvo::platform
