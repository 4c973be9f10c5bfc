/*
 * Moves bytes between open files, memory buffers and sealed memory files, reporting most failures
 * as errno values. Source reads name explicit offsets, so slices sharing one descriptor don't
 * disturb each other's position. Copying starts with the kernel's own methods and steps down to a
 * buffer when they are refused. ByteArg puts its file slice ahead of its in-memory bytes when both
 * are set.
 */
#include "src/lib/file_slice.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/sendfile.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

#include "src/lib/file_io.h"

namespace zarvo {

namespace {

constexpr std::size_t kCopyBuffer = 1 << 20;
// The most one copy_file_range or sendfile call moves.
constexpr std::size_t kKernelChunk = 1 << 30;

// A short read is no failure: the loop advances and asks for the rest.
int pread_exact(int fd, std::uint8_t* data, std::size_t size, std::uint64_t offset) {
  while (size > 0) {
    ssize_t r = ::pread(fd, data, std::min(size, kKernelChunk), static_cast<off_t>(offset));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return errno;
    if (r == 0) return EIO;  // the file ended before the slice did
    data += r;
    size -= static_cast<std::size_t>(r);
    offset += static_cast<std::uint64_t>(r);
  }
  return 0;
}

// The bound keeps read_slice's resize within a vector's maximum length; beyond it resize throws
// length_error, which the bad_alloc handler there would miss.
bool fits_in_memory(std::uint64_t size) { return size <= std::numeric_limits<std::size_t>::max() / 2; }

}  // namespace

void OwnedFd::reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

int read_slice(const FileSlice& slice, Bytes& out) {
  out.clear();
  if (!slice.fd || !slice.fd->valid()) return EBADF;
  if (!fits_in_memory(slice.size)) return ENOMEM;
  try {
    out.resize(static_cast<std::size_t>(slice.size));
  } catch (const std::bad_alloc&) {
    return ENOMEM;
  }
  int err = pread_exact(slice.fd->get(), out.data(), out.size(), slice.offset);
  // A failure midway must not leave a partly filled buffer that looks like a whole slice.
  if (err) out.clear();
  return err;
}

int read_slice_head(const FileSlice& slice, std::size_t n, Bytes& out) {
  FileSlice head = slice;
  head.size = std::min<std::uint64_t>(slice.size, n);
  return read_slice(head, out);
}

int copy_slice_to(const FileSlice& slice, int out_fd) {
  if (!slice.fd || !slice.fd->valid()) return EBADF;
  const int in_fd = slice.fd->get();
  std::uint64_t done = 0;
  // Within one file system the kernel copies (or shares) the blocks itself.
  bool try_copy_range = true, try_sendfile = true;
  while (done < slice.size) {
    // A 2.5 GiB slice goes in steps of at most 1 GiB; a shorter step only adds less to `done`.
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(slice.size - done, kKernelChunk));
    ssize_t n = -1;
    if (try_copy_range) {
      loff_t in_off = static_cast<loff_t>(slice.offset + done);
      n = ::copy_file_range(in_fd, &in_off, out_fd, nullptr, want, 0);
      // EBADF is here because copy_file_range also gives it for a target opened for appending; a
      // descriptor that is really bad fails again in the next method.
      if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
                    errno == EBADF || errno == EPERM)) {
        // EXDEV: a memory file and a file on disk are two file systems, which this kernel refuses.
        try_copy_range = false;
        // `done` is unchanged, so the next method takes over at the same byte, and the target's
        // own position already matches.
        continue;
      }
    } else if (try_sendfile) {
      off_t in_off = static_cast<off_t>(slice.offset + done);
      n = ::sendfile(out_fd, in_fd, &in_off, want);
      if (n < 0 && (errno == EINVAL || errno == ENOSYS)) {
        try_sendfile = false;
        continue;
      }
    } else {
      // Last resort: a small buffer, never the whole document.
      Bytes buffer(std::min<std::size_t>(want, kCopyBuffer));
      n = ::pread(in_fd, buffer.data(), buffer.size(), static_cast<off_t>(slice.offset + done));
      if (n > 0) {
        if (int err = write_all(out_fd, buffer.data(), static_cast<std::size_t>(n))) return err;
      }
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return EIO;  // the source ended early, or the target accepts nothing more
    done += static_cast<std::uint64_t>(n);
  }
  return 0;
}

std::optional<FileSlice> memory_file_with(const std::uint8_t* data, std::size_t size, int& error) {
  OwnedFd fd(::memfd_create("zarvo-bytes", MFD_CLOEXEC | MFD_ALLOW_SEALING));
  if (!fd.valid()) {
    error = errno;
    return std::nullopt;
  }
  if (int err = write_all(fd.get(), data, size)) {
    error = err;
    return std::nullopt;
  }
  // Sealing comes after the write, which F_SEAL_WRITE would refuse. F_SEAL_SEAL fixes the set of
  // seals.
  if (::fcntl(fd.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
    error = errno;
    return std::nullopt;
  }
  return FileSlice{std::make_shared<const OwnedFd>(std::move(fd)), 0, size};
}

bool is_sealed_memory_file(int fd) {
  int seals = ::fcntl(fd, F_GET_SEALS);
  // The sign test comes first because -1, the answer for a file without seal support, has every
  // seal bit set. Growth is not asked about, as it leaves existing bytes alone.
  return seals >= 0 && (seals & F_SEAL_WRITE) && (seals & F_SEAL_SHRINK);
}

Bytes ByteArg::head(std::size_t n) const {
  if (!file) return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(n, bytes.size())));
  Bytes out;
  // The error can be dropped because read_slice leaves `out` empty on failure.
  read_slice_head(*file, n, out);
  return out;
}

int ByteArg::write_to(int fd) const {
  if (file) return copy_slice_to(*file, fd);
  return write_all(fd, bytes.data(), bytes.size());
}

}  // namespace zarvo
