#include "src/lib/locked_temp.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "src/lib/temp_names.h"

namespace zarvo {

namespace {

// How many names a save tries before it gives up: each taken name, and each new file that another
// save's sweep removed before it was locked, costs one.
constexpr int kNameAttempts = 256;

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Opens a temporary file for its lock: for writing where allowed, else for reading (enough for a
// local lock on a file this user may not write).
OwnedFd open_for_lock(int dir_fd, const char* name) {
  constexpr int kFlags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
  OwnedFd fd(::openat(dir_fd, name, O_WRONLY | kFlags));
  if (!fd.valid() && (errno == EACCES || errno == EPERM || errno == EROFS))
    fd = OwnedFd(::openat(dir_fd, name, O_RDONLY | kFlags));
  return fd;
}

// Deletes `name` in the open folder when it is an unlocked regular file. The lock is held while the
// name is checked again and removed, so a save that is creating the file meanwhile sees it gone.
void remove_if_abandoned(int dir_fd, const char* name) {
  struct stat named;
  if (::fstatat(dir_fd, name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(named.st_mode)) return;
  OwnedFd fd = open_for_lock(dir_fd, name);
  if (!fd.valid()) return;
  struct stat opened;
  if (::fstat(fd.get(), &opened) != 0 || !S_ISREG(opened.st_mode) || !same_file(opened, named)) return;
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return;  // a live save holds it, or no locks here
  if (::fstatat(dir_fd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && same_file(opened, named))
    ::unlinkat(dir_fd, name, 0);
}

// Whether the open file still has the name it was created under (a sweep may have removed it
// between its creation and its lock).
bool still_named(int fd, const std::filesystem::path& path) {
  struct stat opened, named;
  return ::fstat(fd, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 && same_file(opened, named);
}

}  // namespace

void remove_abandoned_temps(const std::filesystem::path& folder) {
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return;
  const int dir_fd = ::dirfd(dir);
  while (const struct dirent* entry = ::readdir(dir)) {
    if (is_program_temp_name(entry->d_name)) remove_if_abandoned(dir_fd, entry->d_name);
  }
  ::closedir(dir);
}

std::optional<LockedTemp> create_locked_temp(const std::filesystem::path& folder,
                                             const std::function<std::string()>& next_name, int& error) {
  remove_abandoned_temps(folder);
  for (int attempt = 1;; ++attempt) {
    LockedTemp temp;
    temp.path = folder / next_name();
    temp.fd = OwnedFd(::open(temp.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!temp.fd.valid()) {
      error = errno;
      if (error == EEXIST && attempt < kNameAttempts) continue;
      return std::nullopt;
    }
    int locked;
    do {
      locked = ::flock(temp.fd.get(), LOCK_EX);
    } while (locked != 0 && errno == EINTR);
    // Without locks on this file system the save goes on unlocked; no sweep can lock it either.
    if (locked != 0 || attempt >= kNameAttempts || still_named(temp.fd.get(), temp.path)) return temp;
  }
}

}  // namespace zarvo
