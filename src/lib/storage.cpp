#include "lib/storage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "lib/file_io.h"
#include "lib/uuid.h"
#include "platform/data_protection.h"
#include "platform/known_folders.h"
#include "shell/app_config.h"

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

void write_file_atomic(const std::filesystem::path& target, const std::vector<std::uint8_t>& bytes,
                       NewFileMode mode) {
  if (has_nul(target.native())) throw StorageError(kNulInPathText);
  const std::filesystem::path folder = target.parent_path();
  const std::filesystem::path tmp = folder / (".zarvo-" + random_uuid() + ".tmp");

  const mode_t create_mode = mode == NewFileMode::Private ? 0600 : 0666;
  int err = write_new_file(tmp, bytes, create_mode, regular_file_mode(target));
  if (err) throw StorageError(system_error_text(err));
  if (::rename(tmp.c_str(), target.c_str()) != 0) {
    err = errno;
    ::unlink(tmp.c_str());
    throw StorageError(system_error_text(err));
  }
  sync_folder(folder);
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
