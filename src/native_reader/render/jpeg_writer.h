// JPEG encoding of a page image with gdk-pixbuf: baseline, RGB (the page is opaque, so alpha is
// dropped), at a quality of 30 to 100.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace zarvo::native_reader {

// Encodes width x height pixels stored as R, G, B, A bytes, `stride` bytes per row. nullopt when
// the encoder fails.
std::optional<std::vector<std::uint8_t>> encode_rgba_jpeg(const std::uint8_t* pixels, std::uint32_t width,
                                                          std::uint32_t height, std::size_t stride,
                                                          std::uint32_t quality);

}  // namespace zarvo::native_reader
