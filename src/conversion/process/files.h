// Whole-file reading and writing for the conversions' work folders and inputs.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

namespace zarvo {

// Reads the whole file (links followed). Throws std::system_error.
std::vector<std::uint8_t> read_whole_file(const std::filesystem::path& path);

// Reads an open file from its current position to its end. Throws std::system_error.
std::vector<std::uint8_t> read_to_end(int fd, std::size_t size_hint = 0);

// Opens a file the user named for reading, links followed, without blocking: a FIFO or device
// named like a document never holds the thread. Answers the open descriptor (the caller closes it)
// and fills `info`. Throws std::system_error.
int open_without_blocking(const std::filesystem::path& path, struct stat& info);

// Throws std::system_error unless `info` describes a regular file: EISDIR for a folder, EINVAL
// for anything else (a FIFO, a device, a socket).
void require_regular_file(const struct stat& info);

// Creates or truncates the file (mode 0600) and writes the bytes. Throws std::system_error.
void write_whole_file(const std::filesystem::path& path, const void* data, std::size_t size);
inline void write_whole_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  write_whole_file(path, bytes.data(), bytes.size());
}
inline void write_whole_file(const std::filesystem::path& path, std::string_view text) {
  write_whole_file(path, text.data(), text.size());
}

// A regular file, links followed; false for folders, missing paths and errors.
bool is_existing_file(const std::filesystem::path& path);

// The bytes begin with "%PDF-" and there are at least five of them.
bool looks_like_pdf(const std::vector<std::uint8_t>& bytes);

}  // namespace zarvo
