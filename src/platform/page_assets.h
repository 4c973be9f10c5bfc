// The built page, compiled into the program as Brotli-compressed files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zarvo::platform {

struct PageAsset {
  const char* path;                // "/" + path inside the page's build folder
  const std::uint8_t* data;        // Brotli-compressed bytes
  std::size_t size;                // compressed size
  std::size_t original_size;       // size after decompression
};

struct PageAssetTable {
  const PageAsset* assets;
  std::size_t count;
  const char* const* script_hashes;  // "'sha256-<base64>'" of every script, sorted by text
  std::size_t script_hash_count;
};

// The table generated at build time for this executable.
extern const PageAssetTable kPageAssets;

// The asset at a request path; the query string and fragment do not take part, and "/" is the
// entry page.
const PageAsset* find_page_asset(const PageAssetTable& table, std::string_view request_path);

// The decompressed bytes of an asset; nullopt when the data is damaged.
std::optional<std::vector<std::uint8_t>> decompress_asset(const PageAsset& asset);

// The content type served for a path.
std::string content_type_for(std::string_view path);

}  // namespace zarvo::platform
