#include "src/lib/storage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "shell/app_config.h"
#include "src/lib/file_io.h"
#include "src/lib/locked_temp.h"
#include "src/lib/temp_names.h"
#include "src/platform/data_protection.h"
#include "src/platform/known_folders.h"

namespace zarvo {

std::filesystem::path app_data_dir_path() { return platform::user_data_home() / config::kIdentifier; }

std::filesystem::path app_data_dir() {
  std::filesystem::path dir = app_data_dir_path();
  struct stat st;
  if (::stat(dir.c_str(), &st) == 0) {
    if (!S_ISDIR(st.st_mode)) throw StorageError(system_error_text(ENOTDIR));
    return dir;
  }
  // Missing parents get the usual mode; the program's own folder is private to the user.
  std::error_code ec;
  std::filesystem::create_directories(dir.parent_path(), ec);
  if (::mkdir(dir.c_str(), 0700) != 0) {
    int err = errno;
    if (err != EEXIST) throw StorageError(system_error_text(err));
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) throw StorageError(system_error_text(ENOTDIR));
  }
  return dir;
}

std::filesystem::path app_data_file(const std::string& name) { return app_data_dir() / name; }

int replace_file_through_temp(const std::filesystem::path& target, const std::vector<std::uint8_t>& bytes,
                              NewFileMode mode, const std::function<std::string()>& temp_name) {
  if (has_nul(target.native())) return EINVAL;
  const std::filesystem::path folder = target.parent_path();
  int err = 0;
  std::optional<LockedTemp> temp = create_locked_temp(folder, temp_name, err);
  if (!temp) return err;
  const int fd = temp->fd.get();
  err = write_all(fd, bytes.data(), bytes.size());
  // The content stays owner-only while it is written. Its final mode is given before the flush,
  // so that the rename publishes data and mode together: a replaced file keeps its own mode, a new
  // document gets the usual one (where the file system lets modes change at all).
  if (!err) {
    if (std::optional<mode_t> kept = regular_file_mode(target)) {
      if (::fchmod(fd, *kept) != 0) err = errno;
    } else if (mode == NewFileMode::Document) {
      (void)::fchmod(fd, creation_mode(0666));
    }
  }
  if (!err && ::fsync(fd) != 0) err = errno;
  // The file stays open, and so locked, until it has its final name or is gone.
  if (!err && ::rename(temp->path.c_str(), target.c_str()) != 0) err = errno;
  if (err) {
    ::unlink(temp->path.c_str());
    return err;
  }
  temp->fd.reset();
  sync_folder(folder);
  return 0;
}

void write_file_atomic(const std::filesystem::path& target, const std::vector<std::uint8_t>& bytes,
                       NewFileMode mode) {
  if (has_nul(target.native())) throw StorageError(kNulInPathText);
  if (int err = replace_file_through_temp(target, bytes, mode, atomic_write_temp_name))
    throw StorageError(system_error_text(err));
}

void write_file_atomic(const std::filesystem::path& target, const std::string& text, NewFileMode mode) {
  write_file_atomic(target, std::vector<std::uint8_t>(text.begin(), text.end()), mode);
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
