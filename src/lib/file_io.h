// Small file and path helpers shared by the file commands: system error texts, path texts,
// extensions, reading regular files with a size limit, and writing new files durably.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "src/lib/file_slice.h"

namespace zarvo {

// The operating system's text for an error number.
std::string system_error_text(int err);

// The failure of a read command whose path names something other than an ordinary regular file
// (a FIFO, a device, a socket, or a file of a kernel's virtual file system such as /proc/self/mem);
// a directory keeps EISDIR.
inline constexpr int kNotRegularFile = -1;
inline constexpr const char* kNotRegularFileText = "Only regular files can be read.";
// The text of a file failure: kNotRegularFileText for kNotRegularFile, else the system's text.
std::string file_error_text(int err);

// Whether an open descriptor (with its metadata) holds an ordinary regular file: a regular file
// that no virtual file system of the kernel (/proc, /sys and their kind) makes up as it is read.
bool is_ordinary_file(int fd, const struct stat& st);

// A path holding a NUL character cannot be handed to the system; it is refused with this text
// before any file access.
inline constexpr const char* kNulInPathText = "file name contained an unexpected NUL byte";
inline bool has_nul(const std::string& s) { return s.find('\0') != std::string::npos; }

// The last component of a '/'-separated path, trailing separators ignored; empty for "", "/",
// "." and "..".
std::string last_component(const std::string& path);
// The part of the last component after its last dot; empty when there is none (a component that
// only begins with a dot has none).
std::string path_extension(const std::string& path);
// The path with its file name's extension replaced by (or extended with) `extension`. A name whose
// extension already equals `extension` apart from letter case is kept exactly as it is: on Linux
// "Scan.PDF" and "Scan.pdf" are two files, and the save dialog asked only about the one chosen.
std::filesystem::path with_extension(const std::filesystem::path& path, const std::string& extension);

// Text for the page: parts that are not valid UTF-8 become U+FFFD.
std::string lossy_text(const std::string& bytes);
inline std::string path_text(const std::filesystem::path& p) { return lossy_text(p.native()); }
bool is_valid_utf8(const std::string& s);

// Reads a whole regular file, at most `limit` + 1 bytes. The file is opened without blocking and
// checked on the opened descriptor before reading, so a FIFO, device, directory or virtual file
// fails at once (EISDIR for a directory, kNotRegularFile for anything else that is not an ordinary
// regular file). `over_limit` is set when the file holds
// more than `limit` bytes; `bytes` then holds limit + 1 bytes.
// Opens a regular file for reading the same way, without reading it: the descriptor and the size
// it had when opened, or the errno.
struct OpenedFile {
  OwnedFd fd;
  std::uint64_t size = 0;
  int error = 0;
};
OpenedFile open_regular_file(const std::string& path);

struct FileRead {
  Bytes bytes;
  int error = 0;  // errno of the failure, 0 on success
  bool over_limit = false;
};
FileRead read_regular_file(const std::string& path, std::uint64_t limit);

// Writes all bytes to an open descriptor, retrying interrupted and partial writes; a write that
// accepts nothing is an I/O error. Returns 0 or the errno.
int write_all(int fd, const std::uint8_t* data, std::size_t size);

// Creates `path` new (O_EXCL, not following a link) with `create_mode` (the umask applies), writes
// the bytes, flushes to disk and closes. On failure the file is removed again when this call
// created it. Returns 0 or the errno.
int write_new_file(const std::filesystem::path& path, const Bytes& bytes, mode_t create_mode);

// Flushes a folder's entries (after a rename or a new file in it); failures are ignored.
void sync_folder(const std::filesystem::path& folder);

// The permission bits a file created with `requested` gets under the process's file mode mask.
mode_t creation_mode(mode_t requested);

// Permission bits of an existing regular file (links followed), or nullopt.
std::optional<mode_t> regular_file_mode(const std::filesystem::path& path);

// The canonical form of a path (links and relative parts resolved; the path must exist), or the
// errno of the failure.
struct Canonical {
  std::filesystem::path path;
  int error = 0;
};
Canonical canonical_path(const std::string& path);

}  // namespace zarvo
