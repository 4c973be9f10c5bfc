/*
 * Stores typed values as small files and keys as nested folders. Registry walks a key path one
 * component at a time from its root and hands the last folder's descriptor to a RegistryKey, which
 * then reaches its value files relative to that descriptor. Reads check the header before giving
 * out data; writes go to a temporary file that is renamed over the value, so a reader finds either
 * the old or the new content.
 */
#include "src/platform/registry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zarvo::platform {

namespace {

// Each value file starts with this magic and the value's type (32 bits, little-endian).
constexpr char kValueMagic[4] = {'Z', 'R', 'G', 'V'};
// Four magic bytes plus four type bytes; a file of exactly this size is a value with empty data.
constexpr std::size_t kHeaderSize = 8;

// Names are stored with every byte outside [A-Za-z0-9 ._-] written as %XX, and with a leading '.'
// escaped too, so no name becomes ".", ".." or a hidden entry. Value files carry the prefix '='
// and temporary files '~', which escaped key names can never start with.
std::string escape_name(std::string_view name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = 0; i < name.size(); ++i) {
    // Without the unsigned type, bytes from 0x80 up could be negative and index kHex out of range.
    const auto c = static_cast<unsigned char>(name[i]);
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == ' ' || c == '_' || c == '-' || (c == '.' && i > 0);
    if (plain) {
      out += static_cast<char>(c);
    } else {
      // '/' is 0x2F, so "a/b" becomes "a%2Fb". '%' itself becomes "%25", which keeps two different
      // names from sharing one escaped form.
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
  return out;
}

// An empty value name is allowed and gives the file "=".
std::string value_file(std::string_view name) { return "=" + escape_name(name); }
std::string temp_file(std::string_view name) { return "~" + escape_name(name); }

bool write_all(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Fails when the file ends before size bytes arrive, so a file that shrinks after its size was
// taken is refused. A size of 0 succeeds without reading.
bool read_all(int fd, std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::read(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

RegistryKey::RegistryKey(RegistryKey&& other) noexcept : fd_(other.fd_), writable_(other.writable_) {
  // The moved-from key holds -1, so its destructor does not close the descriptor the new key now
  // owns.
  other.fd_ = -1;
}

RegistryKey& RegistryKey::operator=(RegistryKey&& other) noexcept {
  if (this != &other) {
    // The key's current descriptor is closed before the new one replaces it, or it would leak; the
    // self-assignment test keeps it from closing the one it is about to take.
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    writable_ = other.writable_;
    other.fd_ = -1;
  }
  return *this;
}

RegistryKey::~RegistryKey() {
  if (fd_ >= 0) ::close(fd_);
}

std::optional<RegistryValueInfo> RegistryKey::query_info(std::string_view name) const {
  // O_NOFOLLOW makes a link in place of the value file fail to open.
  const int fd = ::openat(fd_, value_file(name).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  std::uint8_t header[kHeaderSize];
  // The order matters: only a regular file with room for a header is read, and the header bytes
  // are looked at only after they were read in full.
  const bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                  static_cast<std::uint64_t>(st.st_size) >= kHeaderSize && read_all(fd, header, kHeaderSize) &&
                  std::memcmp(header, kValueMagic, 4) == 0;
  ::close(fd);
  if (!ok) return std::nullopt;
  RegistryValueInfo info;
  // The lowest byte comes first: 04 00 00 00 gives type 4. The last byte is widened first because
  // shifting it by 24 as an int could reach the sign bit.
  info.type = header[4] | (header[5] << 8) | (header[6] << 16) | (static_cast<std::uint32_t>(header[7]) << 24);
  info.size = static_cast<std::uint64_t>(st.st_size) - kHeaderSize;
  return info;
}

std::optional<std::pair<std::uint32_t, std::vector<std::uint8_t>>> RegistryKey::read_value(
    std::string_view name, std::uint64_t max_size) const {
  const int fd = ::openat(fd_, value_file(name).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::optional<std::pair<std::uint32_t, std::vector<std::uint8_t>>> out;
  struct stat st {};
  std::uint8_t header[kHeaderSize];
  // The size is known to cover the header before it is subtracted, so the difference cannot wrap.
  // The limit counts data only: with max_size 10 a file of 18 bytes passes and one of 19 is
  // refused, before memory is allocated for it.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) >= kHeaderSize &&
      static_cast<std::uint64_t>(st.st_size) - kHeaderSize <= max_size && read_all(fd, header, kHeaderSize) &&
      std::memcmp(header, kValueMagic, 4) == 0) {
    std::vector<std::uint8_t> data(static_cast<std::size_t>(st.st_size) - kHeaderSize);
    if (read_all(fd, data.data(), data.size())) {
      const std::uint32_t type =
          header[4] | (header[5] << 8) | (header[6] << 16) | (static_cast<std::uint32_t>(header[7]) << 24);
      out.emplace(type, std::move(data));
    }
  }
  ::close(fd);
  return out;
}

bool RegistryKey::set_value(std::string_view name, std::uint32_t type, std::span<const std::uint8_t> data) {
  if (!writable_) return false;
  // The temporary file lies in the key's own folder, so the later rename stays within one file
  // system. A leftover from an interrupted write is removed first, as O_EXCL would otherwise
  // refuse to create it.
  const std::string temp = temp_file(name);
  ::unlinkat(fd_, temp.c_str(), 0);
  const int fd = ::openat(fd_, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  std::uint8_t header[kHeaderSize];
  std::memcpy(header, kValueMagic, 4);
  header[4] = type & 0xFF;
  header[5] = (type >> 8) & 0xFF;
  header[6] = (type >> 16) & 0xFF;
  header[7] = (type >> 24) & 0xFF;
  // The contents are flushed before the rename; otherwise a crash could leave the value's name on
  // data that never reached the disk.
  bool ok = write_all(fd, header, kHeaderSize) && write_all(fd, data.data(), data.size()) && ::fsync(fd) == 0;
  // close stands first in the expression so that it runs even when a write has failed.
  ok = (::close(fd) == 0) && ok;
  ok = ok && ::renameat(fd_, temp.c_str(), fd_, value_file(name).c_str()) == 0;
  if (!ok) {
    ::unlinkat(fd_, temp.c_str(), 0);
    return false;
  }
  // The rename is a change to the folder, so the folder needs its own flush to make it last.
  return ::fsync(fd_) == 0;
}

bool RegistryKey::flush() { return ::fsync(fd_) == 0; }

Registry::Registry(std::filesystem::path root) : root_(std::move(root)) {}

std::optional<RegistryKey> Registry::open_key(std::string_view key_path, bool for_writing) const {
  return open(key_path, for_writing, false);
}

std::optional<RegistryKey> Registry::create_key(std::string_view key_path) const {
  return open(key_path, true, true);
}

// Does the work of both open_key and create_key. One descriptor is held at a time: each step opens
// the next folder relative to the current one, then closes the current one. The root must already
// exist, since create only makes folders below it.
std::optional<RegistryKey> Registry::open(std::string_view key_path, bool for_writing, bool create) const {
  int dir = ::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return std::nullopt;
  std::size_t start = 0;
  // The bound includes size() so that an empty path or a trailing '\' yields an empty component,
  // which is refused. "A\B" gives "A", then "B" at start 2, where no separator is left and the
  // loop ends.
  while (start <= key_path.size()) {
    const std::size_t sep = key_path.find('\\', start);
    const std::string_view component =
        key_path.substr(start, sep == std::string_view::npos ? std::string_view::npos : sep - start);
    if (component.empty()) {
      ::close(dir);
      return std::nullopt;
    }
    // Escaping turns ".." into "%2E.", so a component cannot climb out of the root.
    const std::string name = escape_name(component);
    int next = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0 && errno == ENOENT && create) {
      // EEXIST means another process made the folder after the failed open; it is then opened like
      // one made here.
      if (::mkdirat(dir, name.c_str(), 0755) == 0 || errno == EEXIST) {
        ::fsync(dir);
        next = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      }
    }
    ::close(dir);
    if (next < 0) return std::nullopt;
    // dir now owns the new descriptor, and each later exit has to close it or pass it on.
    dir = next;
    if (sep == std::string_view::npos) break;
    start = sep + 1;
  }
  // Opening for writing asks whether the key's folder accepts changes (a read-only file system or
  // missing permission refuses it), as opening a key with write access does on Windows.
  if (for_writing && ::faccessat(dir, ".", W_OK, AT_EACCESS) != 0) {
    ::close(dir);
    return std::nullopt;
  }
  // The key takes over dir and closes it in its destructor.
  return RegistryKey(dir, for_writing);
}

}  // namespace zarvo::platform
