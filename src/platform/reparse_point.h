// Reparse points on Linux: what the update code treats as a link-like entry that must never be
// passed through. A symbolic link or a mount point (the root of a mounted file system or bind
// mount) counts as one; the file-system root "/" does not, as a drive root does not. The probe
// tells the two kinds apart, since a mount point is refused only inside the installation folder
// (a separate /opt, or a bind or overlay mount above the installation, is an ordinary set-up).
#pragma once

namespace zarvo::platform {

enum class ReparseState { Absent, Plain, ReparsePoint };

struct ReparseProbe {
  ReparseState state = ReparseState::Absent;
  bool symbolic_link = false;  // the reparse point is a symbolic link (else a mount point)
  int error = 0;               // errno when the entry's attributes could not be read for another reason
};

// Examines the entry `name` relative to `dirfd` (AT_FDCWD for a path) without following a link.
// A missing entry, or a missing or non-directory component on the way, is Absent.
ReparseProbe probe_reparse_point(int dirfd, const char* name);

// The same for an entry already open as `fd`.
ReparseProbe probe_reparse_point_fd(int fd);

}  // namespace zarvo::platform
