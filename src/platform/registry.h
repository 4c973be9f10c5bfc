// The registry on Linux: a small file-backed store under a fixed root-owned folder standing for
// HKEY_LOCAL_MACHINE. A key is a folder (its path components joined under the root); a value is a
// file in its key's folder holding the value's type and its raw bytes, so that values keep the
// exact form Windows would store (UTF-16 text with or without its NUL, quotation marks, any type).
// Key paths use '\' as separator and are matched exactly.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zarvo::platform {

// The folder that stands for HKEY_LOCAL_MACHINE in the shipped programs.
inline constexpr const char* kRegistryRoot = "/var/lib/zarvo/registry";

// Value types, numbered as Windows numbers them.
inline constexpr std::uint32_t kRegNone = 0;
inline constexpr std::uint32_t kRegSz = 1;
inline constexpr std::uint32_t kRegExpandSz = 2;
inline constexpr std::uint32_t kRegBinary = 3;
inline constexpr std::uint32_t kRegDword = 4;
inline constexpr std::uint32_t kRegMultiSz = 7;

struct RegistryValueInfo {
  std::uint32_t type = kRegNone;
  std::uint64_t size = 0;  // bytes of data
};

// An open key. Closed when destroyed.
class RegistryKey {
 public:
  RegistryKey(RegistryKey&& other) noexcept;
  RegistryKey& operator=(RegistryKey&& other) noexcept;
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;
  ~RegistryKey();

  // The value's type and size without its data; nullopt when it is missing or unreadable.
  std::optional<RegistryValueInfo> query_info(std::string_view name) const;
  // The value's type and data; nullopt when it is missing, unreadable or larger than `max_size`.
  std::optional<std::pair<std::uint32_t, std::vector<std::uint8_t>>> read_value(std::string_view name,
                                                                                 std::uint64_t max_size) const;
  // Replaces the value durably (written to a new file, flushed, renamed into place, the key's
  // folder flushed). False on any failure; the old value then stays. Needs a key opened for writing.
  bool set_value(std::string_view name, std::uint32_t type, std::span<const std::uint8_t> data);
  // Flushes the key's folder to disk.
  bool flush();

 private:
  friend class Registry;
  RegistryKey(int fd, bool writable) : fd_(fd), writable_(writable) {}
  int fd_ = -1;
  bool writable_ = false;
};

class Registry {
 public:
  explicit Registry(std::filesystem::path root);

  // Opens an existing key; for writing only when its folder can be written. Never follows a link.
  std::optional<RegistryKey> open_key(std::string_view key_path, bool for_writing) const;
  // Opens a key for writing, creating it and its missing parents (set-up and tests).
  std::optional<RegistryKey> create_key(std::string_view key_path) const;

 private:
  std::optional<RegistryKey> open(std::string_view key_path, bool for_writing, bool create) const;
  std::filesystem::path root_;
};

}  // namespace zarvo::platform
