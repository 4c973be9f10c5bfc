/*
 * Serves the embedded page: a request path is matched to a table entry, the entry's bytes are
 * unpacked, and a content type is chosen from the path's ending. The three functions share no
 * state, and the table is only read.
 */
#include "src/platform/page_assets.h"

#include <brotli/decode.h>

#include <cstring>

namespace zarvo::platform {

const PageAsset* find_page_asset(const PageAssetTable& table, std::string_view request_path) {
  // Without a "?" or "#" cut is npos and substr keeps the whole path. "/app.js?v=2" becomes
  // "/app.js", and "?v=2" becomes empty and so means the entry page.
  auto cut = request_path.find_first_of("?#");
  std::string_view path = request_path.substr(0, cut);
  if (path.empty() || path == "/") path = "/index.html";
  for (std::size_t i = 0; i < table.count; ++i)
    if (path == table.assets[i].path) return &table.assets[i];
  return nullptr;
}

std::optional<std::vector<std::uint8_t>> decompress_asset(const PageAsset& asset) {
  std::vector<std::uint8_t> out(asset.original_size);
  // Brotli reads decoded as the room in the buffer and writes back the bytes produced. Longer
  // output than original_size fails in the decoder; shorter output is caught by the comparison.
  size_t decoded = out.size();
  if (BrotliDecoderDecompress(asset.size, asset.data, &decoded, out.data()) != BROTLI_DECODER_RESULT_SUCCESS ||
      decoded != asset.original_size)
    return std::nullopt;
  return out;
}

std::string content_type_for(std::string_view path) {
  struct Type {
    const char* ext;
    const char* type;
  };
  static constexpr Type kTypes[] = {
      {".html", "text/html; charset=utf-8"}, {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"}, {".css", "text/css; charset=utf-8"},
      {".json", "application/json"}, {".png", "image/png"}, {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"}, {".svg", "image/svg+xml"}, {".ico", "image/x-icon"},
      {".woff2", "font/woff2"}, {".woff", "font/woff"}, {".ttf", "font/ttf"}, {".otf", "font/otf"},
      {".wasm", "application/wasm"}, {".bcmap", "application/octet-stream"},
      {".pfb", "application/octet-stream"}, {".txt", "text/plain; charset=utf-8"},
      {".map", "application/json"},
  };
  // The ending is compared with its dot and in exact case: "/a.mjs" does not match ".js", and
  // "/A.PNG" gets the fallback type. A query string must be cut off beforehand, or it hides the
  // ending.
  for (const auto& t : kTypes) {
    std::size_t n = std::strlen(t.ext);
    if (path.size() >= n && path.substr(path.size() - n) == t.ext) return t.type;
  }
  return "application/octet-stream";
}

}  // namespace zarvo::platform
