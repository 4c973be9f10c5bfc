// Shared storage helpers: the per-user data folder, atomic file writing and protected storage.
#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace zarvo {


// The per-user data folder ($XDG_DATA_HOME or ~/.local/share, joined with the identifier), created
// on demand with mode 0700, and a file name inside it. Throws StorageError with the error text.
std::filesystem::path app_data_dir();
std::filesystem::path app_data_file(const std::string& name);

// Writes bytes to a sibling temporary file ".zarvo-<uuid>.tmp", flushes it, renames it over the
// target and flushes the folder. New files get mode 0600; a replaced file keeps its mode. The
// temporary file is removed on failure. Throws StorageError with the system's text.
void write_file_atomic(const std::filesystem::path& target, const std::vector<std::uint8_t>& bytes);
void write_file_atomic(const std::filesystem::path& target, const std::string& text);

// Protects or unprotects a buffer for the current user (AES-256-GCM with the per-user key).
// Fails with StorageError(kStorageErrorCode) for a changed, truncated or foreign blob.
std::vector<std::uint8_t> protect_user_data(const std::vector<std::uint8_t>& plain);
std::vector<std::uint8_t> unprotect_user_data(const std::vector<std::uint8_t>& blob);

inline constexpr const char* kStorageErrorCode = "PROTECTED_STORAGE_ERROR";

struct StorageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace zarvo
