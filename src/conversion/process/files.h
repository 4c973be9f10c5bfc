// Whole-file reading and writing for the conversions' work folders and inputs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

namespace zarvo {

// Reads the whole file (links followed). Throws std::system_error.
std::vector<std::uint8_t> read_whole_file(const std::filesystem::path& path);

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
