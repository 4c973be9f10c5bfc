/*
 * Copies an open file into a newly made folder while showing each piece to a callback, so a caller
 * can check exactly the bytes that get written. The folder is made first, then the file, then the
 * pieces follow; each failure after the folder exists goes through one clean-up path that removes
 * both.
 */
#include "src/platform/private_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace zarvo::platform {

namespace {

constexpr std::size_t kCopyChunk = 65'536;

// Returns 0 or an errno value. A write may take only part of the data, so the loop advances by
// what was accepted; a write of zero bytes becomes EIO because retrying could loop forever.
int write_all(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return EIO;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

}  // namespace

PrivateCopyResult copy_to_private_folder(int source_fd, const std::filesystem::path& parent,
                                         const std::string& folder_name, const std::string& file_name,
                                         const std::function<bool(const std::uint8_t*, std::size_t)>& chunk) {
  using Failure = PrivateCopyResult::Failure;
  PrivateCopyResult result;
  result.copy.folder = parent / folder_name;
  result.copy.file = result.copy.folder / file_name;
  // The error arrives by value, so the errno is already saved before the removal's own system
  // calls can change it.
  auto fail = [&](Failure failure, int error, bool made_folder) {
    if (made_folder) remove_private_copy(result.copy);
    result.failure = failure;
    result.error = error;
    return result;
  };
  // An existing folder makes mkdir fail, and made_folder is false so that a folder this call did
  // not make is left alone.
  if (::mkdir(result.copy.folder.c_str(), 0700) != 0) return fail(Failure::Copy, errno, false);
  // The mode is set explicitly: the umask must not widen or narrow it.
  if (::chmod(result.copy.folder.c_str(), 0700) != 0) return fail(Failure::Copy, errno, true);
  // O_EXCL and O_NOFOLLOW make the open fail if anything, even a link, already has this name.
  const int out = ::open(result.copy.file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
  if (out < 0) return fail(Failure::Copy, errno, true);
  std::vector<std::uint8_t> buffer(kCopyChunk);
  off_t offset = 0;
  Failure failure = Failure::None;
  int error = 0;
  while (failure == Failure::None) {
    // pread with its own offset starts at byte 0 wherever the descriptor's position stands, and
    // leaves that position unchanged.
    const ssize_t n = ::pread(source_fd, buffer.data(), buffer.size(), offset);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      failure = Failure::Source;
      error = errno;
      break;
    }
    // An empty source ends here at once: chunk is never called and the copy is an empty file.
    if (n == 0) break;
    offset += n;
    // chunk gets the same buffer that is written next, so reading the source a second time is not
    // needed. A stop leaves error at 0.
    if (!chunk(buffer.data(), static_cast<std::size_t>(n))) {
      failure = Failure::Stopped;
      break;
    }
    if ((error = write_all(out, buffer.data(), static_cast<std::size_t>(n))) != 0) failure = Failure::Copy;
  }
  if (failure == Failure::None && ::fchmod(out, 0700) != 0) failure = Failure::Copy, error = errno;
  if (failure == Failure::None && ::fsync(out) != 0) failure = Failure::Copy, error = errno;
  // close runs on every outcome to release the descriptor, but its error counts only when nothing
  // failed earlier.
  if (::close(out) != 0 && failure == Failure::None) failure = Failure::Copy, error = errno;
  if (failure != Failure::None) return fail(failure, error, true);
  // Flushing the file does not cover its name in the folder, so the folder is flushed too.
  const int dir = ::open(result.copy.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return result;
}

void remove_private_copy(const PrivateCopy& copy) {
  ::unlink(copy.file.c_str());
  ::rmdir(copy.folder.c_str());
}

}  // namespace zarvo::platform
