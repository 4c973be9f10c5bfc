// PNG encoding of a page image: 8-bit RGBA, not interlaced, no extra chunks.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace zarvo::native_reader {

// Encodes width x height pixels stored as R, G, B, A bytes, `stride` bytes per row. nullopt when
// the encoder fails.
std::optional<std::vector<std::uint8_t>> encode_rgba_png(const std::uint8_t* pixels, std::uint32_t width,
                                                         std::uint32_t height, std::size_t stride);

}  // namespace zarvo::native_reader
