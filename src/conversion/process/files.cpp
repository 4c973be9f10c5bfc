/*
 * Reads and writes whole files through raw descriptors, with failed system calls thrown as
 * std::system_error carrying errno. Fd owns a descriptor while a call may still throw; a function
 * that hands it on or closes it itself first sets the member to -1.
 */
#include "src/conversion/process/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace zarvo {

namespace {

[[noreturn]] void throw_errno() { throw std::system_error(errno, std::system_category()); }

struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

std::vector<std::uint8_t> read_whole_file(const std::filesystem::path& path) {
  Fd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (file.fd < 0) throw_errno();
  struct stat st{};
  if (::fstat(file.fd, &st) != 0) throw_errno();
  // The size is only a reservation. Reading goes on to the real end, so a file that has grown, or
  // one that reports size 0, is still read whole.
  return read_to_end(file.fd, S_ISREG(st.st_mode) && st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0);
}

std::vector<std::uint8_t> read_to_end(int fd, std::size_t size_hint) {
  std::vector<std::uint8_t> out;
  out.reserve(size_hint);
  std::uint8_t buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      // A signal arrived before any byte was read; nothing is lost by asking again.
      if (errno == EINTR) continue;
      throw_errno();
    }
    if (n == 0) break;
    out.insert(out.end(), buffer, buffer + n);
  }
  return out;
}

int open_without_blocking(const std::filesystem::path& path, struct stat& info) {
  Fd file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
  if (file.fd < 0) throw_errno();
  if (::fstat(file.fd, &info) != 0) throw_errno();
  const int fd = file.fd;
  file.fd = -1;
  return fd;
}

void require_regular_file(const struct stat& info) {
  if (!S_ISREG(info.st_mode)) throw std::system_error(S_ISDIR(info.st_mode) ? EISDIR : EINVAL, std::system_category());
}

void write_whole_file(const std::filesystem::path& path, const void* data, std::size_t size) {
  Fd file{::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600)};
  if (file.fd < 0) throw_errno();
  const auto* p = static_cast<const std::uint8_t*>(data);
  while (size > 0) {
    ssize_t n = ::write(file.fd, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw_errno();
    }
    // write may take fewer bytes than asked: after 4096 of 10000, the next round offers the
    // remaining 5904.
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  // Closed by hand because some write errors show up only at close, and the destructor would drop
  // them.
  int fd = file.fd;
  file.fd = -1;
  if (::close(fd) != 0) throw_errno();
}

bool is_existing_file(const std::filesystem::path& path) {
  // With an error code passed in, a failed lookup answers false instead of throwing.
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

bool looks_like_pdf(const std::vector<std::uint8_t>& bytes) {
  return bytes.size() >= 5 && std::memcmp(bytes.data(), "%PDF-", 5) == 0;
}

}  // namespace zarvo
