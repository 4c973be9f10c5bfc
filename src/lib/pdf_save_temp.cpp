#include "lib/pdf_save_temp.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

namespace zarvo {

namespace {

std::atomic<std::uint64_t> g_save_counter{0};

constexpr std::string_view kTempPrefix = ".zarvo-pdf-";
constexpr std::string_view kTempSuffix = ".tmp";

bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// ".zarvo-pdf-" digits "-" digits ".tmp", nothing else.
bool is_save_temp_name(std::string_view name) {
  if (name.size() <= kTempPrefix.size() + kTempSuffix.size()) return false;
  if (name.substr(0, kTempPrefix.size()) != kTempPrefix) return false;
  if (name.substr(name.size() - kTempSuffix.size()) != kTempSuffix) return false;
  std::string_view middle = name.substr(kTempPrefix.size(), name.size() - kTempPrefix.size() - kTempSuffix.size());
  std::size_t dash = middle.find('-');
  if (dash == std::string_view::npos) return false;
  return all_digits(middle.substr(0, dash)) && all_digits(middle.substr(dash + 1));
}

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Deletes `name` in the open folder when it is an unlocked save temporary. The lock is held while
// the name is checked and removed, so a save that is creating the file meanwhile sees it gone.
void remove_if_abandoned(int dir_fd, const char* name) {
  OwnedFd fd(::openat(dir_fd, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
  if (!fd.valid()) return;
  struct stat opened;
  if (::fstat(fd.get(), &opened) != 0 || !S_ISREG(opened.st_mode)) return;
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return;  // a live save holds it, or no locks here
  struct stat named;
  if (::fstatat(dir_fd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && same_file(opened, named))
    ::unlinkat(dir_fd, name, 0);
}

}  // namespace

std::uint64_t peek_pdf_save_counter() { return g_save_counter.load(); }

void remove_abandoned_save_temps(const std::filesystem::path& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  const int dir_fd = ::dirfd(dir);
  while (const struct dirent* entry = ::readdir(dir)) {
    if (is_save_temp_name(entry->d_name)) remove_if_abandoned(dir_fd, entry->d_name);
  }
  ::closedir(dir);
}

std::optional<SaveTemp> create_save_temp(const std::filesystem::path& folder, mode_t mode, int& error) {
  remove_abandoned_save_temps(folder);
  // Another save's sweep may remove a new file between its creation and its lock; the save then
  // sees the file unlinked and takes the next name.
  constexpr int kAttempts = 4;
  for (int attempt = 0;; ++attempt) {
    const std::uint64_t n = g_save_counter.fetch_add(1);
    SaveTemp temp;
    temp.path = folder / (std::string(kTempPrefix) + std::to_string(::getpid()) + "-" + std::to_string(n) +
                          std::string(kTempSuffix));
    temp.fd = OwnedFd(::open(temp.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode));
    if (!temp.fd.valid()) {
      error = errno;
      return std::nullopt;
    }
    int locked;
    do {
      locked = ::flock(temp.fd.get(), LOCK_EX);
    } while (locked != 0 && errno == EINTR);
    // Without locks on this file system the save goes on unlocked; no sweep can lock it either.
    struct stat st;
    if (locked != 0 || attempt + 1 >= kAttempts || (::fstat(temp.fd.get(), &st) == 0 && st.st_nlink > 0))
      return temp;
  }
}

}  // namespace zarvo
