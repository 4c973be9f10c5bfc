// The kind of file a render answers: PNG (the viewer's images) or JPEG at a quality (page images
// saved as files), read from the optional "image" argument of render_native_reader.
#pragma once

#include <cstdint>

#include <nlohmann/json.hpp>

namespace zarvo::native_reader {

inline constexpr std::uint32_t kMinJpegQuality = 30;
inline constexpr std::uint32_t kMaxJpegQuality = 100;

struct ImageOutput {
  enum class Format : std::uint8_t { Png = 0, Jpeg = 1 };
  Format format = Format::Png;
  std::uint32_t quality = 0;  // JPEG only: 30 to 100
  bool operator==(const ImageOutput&) const = default;
};

// Reads {"format": "png"} or {"format": "jpeg", "quality": 30..100}; no other key is allowed.
// Throws std::invalid_argument with the reason when the value does not read as one.
ImageOutput read_image_output(const nlohmann::json& value);

}  // namespace zarvo::native_reader
