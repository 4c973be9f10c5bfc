// Shared storage helpers: the per-user data folder, atomic file writing and protected storage.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace zarvo {


// The per-user data folder ($XDG_DATA_HOME or ~/.local/share, joined with the identifier), created
// on demand with mode 0700, and a file name inside it. Throws StorageError with the error text.
std::filesystem::path app_data_dir();
std::filesystem::path app_data_file(const std::string& name);
// The per-user data folder's path alone: nothing is created or tested.
std::filesystem::path app_data_dir_path();

// Mode of a file that write_file_atomic creates: the program's private data files (0600), or a
// document the user saves (0666 less the umask). A replaced file always keeps its own mode.
enum class NewFileMode { Private, Document };

// Writes bytes to a sibling temporary file ".zarvo-<uuid>.tmp" (created new, owner-only and
// locked, after the abandoned temporary files of the folder are removed: locked_temp.h), gives it
// its final mode, flushes it, renames it over the target and flushes the folder. The temporary
// file is removed on failure and the target keeps its old content. Throws StorageError with the
// system's text.
void write_file_atomic(const std::filesystem::path& target, const std::vector<std::uint8_t>& bytes,
                       NewFileMode mode = NewFileMode::Private);
void write_file_atomic(const std::filesystem::path& target, const std::string& text,
                       NewFileMode mode = NewFileMode::Private);

// The write behind write_file_atomic with the temporary file's name given by `temp_name` (called
// again for another name when one is taken). Answers 0 or the errno of the failure.
int replace_file_through_temp(const std::filesystem::path& target, const std::vector<std::uint8_t>& bytes,
                              NewFileMode mode, const std::function<std::string()>& temp_name);

// Protects or unprotects a buffer for the current user (AES-256-GCM with the per-user key).
// Fails with StorageError(kStorageErrorCode) for a changed, truncated or foreign blob.
std::vector<std::uint8_t> protect_user_data(const std::vector<std::uint8_t>& plain);
std::vector<std::uint8_t> unprotect_user_data(const std::vector<std::uint8_t>& blob);

inline constexpr const char* kStorageErrorCode = "PROTECTED_STORAGE_ERROR";

struct StorageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace zarvo
