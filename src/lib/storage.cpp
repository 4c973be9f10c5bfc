#include "lib/storage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "lib/uuid.h"
#include "platform/data_protection.h"
#include "platform/known_folders.h"
#include "shell/app_config.h"

namespace zarvo {

namespace {

std::string sys_text(int err) { return std::strerror(err); }

void sync_folder(const std::filesystem::path& folder) {
  int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

}  // namespace

std::filesystem::path app_data_dir() {
  std::filesystem::path dir = platform::user_data_home() / config::kIdentifier;
  std::error_code ec;
  if (!std::filesystem::is_directory(dir, ec)) {
    std::filesystem::create_directories(dir.parent_path(), ec);
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) throw StorageError(sys_text(errno));
  }
  return dir;
}

std::filesystem::path app_data_file(const std::string& name) { return app_data_dir() / name; }

void write_file_atomic(const std::filesystem::path& target, const std::vector<std::uint8_t>& bytes) {
  const std::filesystem::path folder = target.parent_path();
  const std::filesystem::path tmp = folder / (".zarvo-" + random_uuid() + ".tmp");

  // A replaced file keeps its permission bits; a new one is private to the user.
  mode_t mode = 0600;
  struct stat st;
  if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) mode = st.st_mode & 07777;

  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) throw StorageError(sys_text(errno));
  auto fail = [&](int err) {
    if (fd >= 0) ::close(fd);
    ::unlink(tmp.c_str());
    throw StorageError(sys_text(err));
  };
  const std::uint8_t* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t w = ::write(fd, p, left);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) fail(errno);
    if (w == 0) fail(EIO);
    p += w;
    left -= static_cast<std::size_t>(w);
  }
  if (::fchmod(fd, mode) != 0) fail(errno);
  if (::fsync(fd) != 0) fail(errno);
  int rc = ::close(fd);
  fd = -1;
  if (rc != 0) fail(errno);
  if (::rename(tmp.c_str(), target.c_str()) != 0) fail(errno);
  sync_folder(folder);
}

void write_file_atomic(const std::filesystem::path& target, const std::string& text) {
  write_file_atomic(target, std::vector<std::uint8_t>(text.begin(), text.end()));
}

std::vector<std::uint8_t> protect_user_data(const std::vector<std::uint8_t>& plain) {
  auto out = platform::protect_bytes(plain);
  if (!out) throw StorageError(kStorageErrorCode);
  return std::move(*out);
}

std::vector<std::uint8_t> unprotect_user_data(const std::vector<std::uint8_t>& blob) {
  auto out = platform::unprotect_bytes(blob);
  if (!out) throw StorageError(kStorageErrorCode);
  return std::move(*out);
}

}  // namespace zarvo
