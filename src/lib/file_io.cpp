/*
 * Wraps the POSIX file calls used for reading, creating and naming files, and reports failures as
 * errno values in results instead of throwing. Reading goes through open_regular_file, which
 * accepts only regular files on ordinary file systems, and then through a loop bounded by the
 * caller's limit. Writing creates a new file, flushes it and removes it again on failure;
 * sync_folder is a separate step for the folder entry. The path helpers work on the text alone,
 * except canonical_path, which asks the file system.
 */
#include "src/lib/file_io.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <glib.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "src/lib/text_rules.h"

namespace zarvo {

std::string system_error_text(int err) {
  char buf[256];
  // GNU strerror_r answers a pointer that may or may not be buf.
  const char* s = strerror_r(err, buf, sizeof buf);
  return s ? s : "Unknown error";
}

// kNotRegularFile is this program's own code beside the errno values, so it must be caught before
// the system is asked for a text.
std::string file_error_text(int err) { return err == kNotRegularFile ? kNotRegularFileText : system_error_text(err); }

namespace {

// File systems whose files the kernel makes up as they are read (/proc, /sys and their kind):
// their metadata tells nothing of what reading gives, and reading may fail, block or never end.
bool is_virtual_file_system(std::uint32_t type) {
  constexpr std::uint32_t kConfigFs = 0x62656570;
  constexpr std::uint32_t kFuseControl = 0x65735543;
  switch (type) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC:
    case SELINUX_MAGIC:
    case SMACK_MAGIC:
    case AAFS_MAGIC:
    case PSTOREFS_MAGIC:
    case EFIVARFS_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
    case RDTGROUP_SUPER_MAGIC:
    case BPF_FS_MAGIC:
    case BINFMTFS_MAGIC:
    case NSFS_MAGIC:
    case OPENPROM_SUPER_MAGIC:
    case USBDEVICE_SUPER_MAGIC:
    case XENFS_SUPER_MAGIC:
    case kConfigFs:
    case kFuseControl:
      return true;
    default:
      return false;
  }
}

}  // namespace

// Needs the open descriptor as well as its stat, because the mode alone does not tell a /proc file
// from one on disk. A failing fstatfs counts as not ordinary.
bool is_ordinary_file(int fd, const struct stat& st) {
  if (!S_ISREG(st.st_mode)) return false;
  struct statfs fs;
  if (::fstatfs(fd, &fs) != 0) return false;
  // The type of f_type differs between platforms; the cast to 32 unsigned bits makes magics with
  // the top bit set compare equal.
  return !is_virtual_file_system(static_cast<std::uint32_t>(fs.f_type));
}

std::string last_component(const std::string& path) {
  std::size_t end = path.size();
  while (end > 0 && path[end - 1] == '/') --end;
  // Trailing slashes are already cut: for "a/b/" end is 3, the search from index 2 finds the slash
  // at 1, and the name is "b". A path of slashes alone leaves end at 0 and gives an empty name.
  std::size_t start = path.rfind('/', end == 0 ? 0 : end - 1);
  start = (start == std::string::npos || end == 0) ? 0 : start + 1;
  if (end == 0) return "";
  std::string name = path.substr(start, end - start);
  if (name == "." || name == "..") return "";
  return name;
}

std::string path_extension(const std::string& path) {
  std::string name = last_component(path);
  std::size_t dot = name.rfind('.');
  // A leading dot marks a hidden file, not an extension: ".profile" gives "", and "a.tar.gz" gives
  // "gz".
  if (dot == std::string::npos || dot == 0) return "";
  return name.substr(dot + 1);
}

std::filesystem::path with_extension(const std::filesystem::path& path, const std::string& extension) {
  std::string name = path.filename().native();
  std::size_t dot = name.rfind('.');
  const bool has_extension = dot != std::string::npos && dot != 0;
  // The comparison ignores ASCII case, so "report.PDF" stays as it is when "pdf" is asked for,
  // while "report.txt" becomes "report.pdf" and ".profile" becomes ".profile.pdf".
  if (has_extension && ascii_iequals(name.substr(dot + 1), extension)) return path;
  std::string stem = has_extension ? name.substr(0, dot) : name;
  return path.parent_path() / (stem + "." + extension);
}

// With an explicit length, GLib also rejects a string that contains a NUL byte.
bool is_valid_utf8(const std::string& s) { return g_utf8_validate(s.data(), static_cast<gssize>(s.size()), nullptr); }

std::string lossy_text(const std::string& bytes) {
  if (is_valid_utf8(bytes)) return bytes;
  gchar* valid = g_utf8_make_valid(bytes.data(), static_cast<gssize>(bytes.size()));
  std::string out = valid;
  g_free(valid);
  return out;
}

OpenedFile open_regular_file(const std::string& path) {
  OpenedFile out;
  // c_str() would end at an embedded NUL and open a different, shorter path.
  if (has_nul(path)) {
    out.error = EINVAL;
    return out;
  }
  // O_NONBLOCK keeps the open from waiting on a FIFO without a writer, and O_NOCTTY keeps a
  // terminal from becoming the controlling one. The type is checked afterwards on the descriptor,
  // so it describes the very file that was opened.
  OwnedFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!fd.valid()) {
    out.error = errno;
    return out;
  }
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) {
    out.error = errno;
    return out;
  }
  if (S_ISDIR(st.st_mode)) {
    out.error = EISDIR;
    return out;
  }
  if (!is_ordinary_file(fd.get(), st)) {
    out.error = kNotRegularFile;
    return out;
  }
  out.fd = std::move(fd);
  out.size = static_cast<std::uint64_t>(st.st_size);
  return out;
}

FileRead read_regular_file(const std::string& path, std::uint64_t limit) {
  FileRead out;
  OpenedFile file = open_regular_file(path);
  if (file.error) {
    out.error = file.error;
    return out;
  }
  const int fd = file.fd.get();
  // Size the buffer from the metadata, then read to the end: the file may grow or shrink meanwhile.
  const std::uint64_t cap = limit + 1;
  std::uint64_t want = std::min<std::uint64_t>(file.size, cap);
  out.bytes.resize(static_cast<std::size_t>(want));
  std::size_t got = 0;
  for (;;) {
    // A full buffer does not prove the end of the file. With limit 10, a 5-byte file fills 5
    // bytes, the buffer grows to 11, and the next read returns 0 and ends the loop.
    if (got == out.bytes.size()) {
      if (got >= cap) break;
      out.bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(cap, got + 65536)));
    }
    ssize_t r = ::read(fd, out.bytes.data() + got, out.bytes.size() - got);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) {
      out.error = errno;
      out.bytes.clear();
      return out;
    }
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  out.bytes.resize(got);
  // Reading stops one byte past the limit, which is how excess is noticed: with limit 10, a
  // 25-byte file gives 11 bytes and sets this flag. Callers must check it, as the bytes are then
  // only a beginning.
  out.over_limit = got > limit;
  return out;
}

// Returns 0 or an errno value. A short write moves the pointer on and the loop continues; a write
// of nothing becomes EIO so that the loop cannot spin forever.
int write_all(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    ssize_t w = ::write(fd, data, std::min<std::size_t>(size, 1u << 30));
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) return errno;
    if (w == 0) return EIO;
    data += w;
    size -= static_cast<std::size_t>(w);
  }
  return 0;
}

int write_new_file(const std::filesystem::path& path, const Bytes& bytes, mode_t create_mode) {
  if (has_nul(path.native())) return EINVAL;
  // O_EXCL makes an existing name fail with EEXIST, so the unlink below is reached only after this
  // call has created the file.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, create_mode);
  if (fd < 0) return errno;
  int err = write_all(fd, bytes.data(), bytes.size());
  // The first error is kept: the flush is skipped after a failed write, and a close error counts
  // only when nothing failed before.
  if (!err && ::fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && !err) err = errno;
  if (err) ::unlink(path.c_str());
  return err;
}

void sync_folder(const std::filesystem::path& folder) {
  // The parent path of a bare file name is empty and means the current folder. Errors are ignored,
  // so this is a best effort.
  int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

mode_t creation_mode(mode_t requested) {
  // The mask is read where the kernel shows it: asking umask() for it would change it for a moment
  // under the other threads.
  mode_t mask = 022;
  if (FILE* status = std::fopen("/proc/self/status", "re")) {
    char line[256];
    while (std::fgets(line, sizeof line, status)) {
      unsigned value;
      if (std::sscanf(line, "Umask: %o", &value) == 1) {
        mask = static_cast<mode_t>(value) & 0777;
        break;
      }
    }
    std::fclose(status);
  }
  // For example, 0666 under the fallback mask 022 gives 0644.
  return requested & ~mask;
}

std::optional<mode_t> regular_file_mode(const std::filesystem::path& path) {
  struct stat st;
  // stat follows symbolic links, so a link to a regular file gives the target's mode, including
  // the set-id and sticky bits.
  if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 07777;
  return std::nullopt;
}

Canonical canonical_path(const std::string& path) {
  Canonical out;
  if (has_nul(path)) {
    out.error = EINVAL;
    return out;
  }
  // With a null buffer, realpath allocates the result, which is freed below once copied. It fails
  // when a part of the path does not exist.
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (!resolved) {
    out.error = errno;
    return out;
  }
  out.path = resolved;
  std::free(resolved);
  return out;
}

}  // namespace zarvo
