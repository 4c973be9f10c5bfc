// Bytes that stay in a file: a document a read command hands to the page without loading it, or a
// byte argument the page handed over in a memory file. The command carriage passes the
// descriptor between the processes; command bodies read or copy the bytes from it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zarvo {

using Bytes = std::vector<std::uint8_t>;

// An owned file descriptor, closed when dropped.
class OwnedFd {
 public:
  OwnedFd() = default;
  explicit OwnedFd(int fd) : fd_(fd) {}
  OwnedFd(OwnedFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  OwnedFd& operator=(OwnedFd&& other) noexcept {
    if (this != &other) reset(std::exchange(other.fd_, -1));
    return *this;
  }
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;
  ~OwnedFd() { reset(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release() { return std::exchange(fd_, -1); }
  void reset(int fd = -1);

 private:
  int fd_ = -1;
};

// `size` bytes at `offset` of an open file. Several slices may share one descriptor.
struct FileSlice {
  std::shared_ptr<const OwnedFd> fd;
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
};

// Reads the whole slice into `out`. Answers 0 or the errno; a file that ends before the slice
// does answers EIO.
int read_slice(const FileSlice& slice, Bytes& out);
// Reads up to `n` bytes from the start of the slice (fewer when the slice is shorter).
int read_slice_head(const FileSlice& slice, std::size_t n, Bytes& out);

// Copies the slice to the current position of `out_fd` inside the kernel (copy_file_range, else
// sendfile where the two files lie on different file systems, else a small bounded buffer), so
// the document is never held in this process's memory. Answers 0 or the errno.
int copy_slice_to(const FileSlice& slice, int out_fd);

// A sealed memory file holding `bytes` (it can no longer change size or content), as a slice.
// Answers nullopt with `error` set when the system refuses.
std::optional<FileSlice> memory_file_with(const std::uint8_t* data, std::size_t size, int& error);

// True when `fd` is a memory file sealed against writing and shrinking: its bytes can no longer
// change under a reader.
bool is_sealed_memory_file(int fd);

// A byte argument as a command body may take it: in memory, or in a file it copies from.
struct ByteArg {
  Bytes bytes;
  std::optional<FileSlice> file;

  std::uint64_t size() const { return file ? file->size : bytes.size(); }
  // The first `n` bytes (fewer when shorter); empty when the file cannot be read.
  Bytes head(std::size_t n) const;
  // Writes every byte to `fd`; 0 or the errno.
  int write_to(int fd) const;
};

}  // namespace zarvo
