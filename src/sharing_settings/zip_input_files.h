// Input files of the page's ZIP tool: PDFs and images.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "src/lib/command.h"

namespace zarvo {

// An input file may hold at most this many bytes.
inline constexpr std::uint64_t kZipInputLimit = 100000000;

// One accepted input: the path as sent, its file name and its size when listed.
struct ZipInputItem {
  std::string path;
  std::string name;
  std::uint64_t size = 0;
};
OrderedJson to_json(const ZipInputItem& item);

// The extension (any ASCII case) is one of pdf, jpg, jpeg, png, webp, gif, bmp, tif, tiff, heic, avif.
bool is_zip_input_extension(const std::string& path);
// An entry for an existing regular file with an input extension (links followed), else none.
std::optional<ZipInputItem> zip_input_item(const std::string& path);
// The entries of the paths that have one, in the order given.
std::vector<ZipInputItem> list_zip_inputs(const std::vector<std::string>& paths);

}  // namespace zarvo
