// A rendered page's pixels written as the file the request asked for: PNG or JPEG.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "src/native_reader/request/image_output.h"

namespace zarvo::native_reader {

// Encodes width x height pixels stored as R, G, B, A bytes, `stride` bytes per row; nullopt when
// the encoder fails.
std::optional<std::vector<std::uint8_t>> encode_page_image(const std::uint8_t* pixels, std::uint32_t width,
                                                           std::uint32_t height, std::size_t stride,
                                                           const ImageOutput& output);

}  // namespace zarvo::native_reader
