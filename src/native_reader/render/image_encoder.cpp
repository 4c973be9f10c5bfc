/*
 * Picks the encoder for a rendered page by the requested format. A format other than Jpeg is
 * written as PNG, which takes no quality, and a nullopt from either encoder reaches the caller
 * unchanged.
 */
#include "src/native_reader/render/image_encoder.h"

#include "src/native_reader/render/jpeg_writer.h"
#include "src/native_reader/render/png_writer.h"

namespace zarvo::native_reader {

std::optional<std::vector<std::uint8_t>> encode_page_image(const std::uint8_t* pixels, std::uint32_t width,
                                                           std::uint32_t height, std::size_t stride,
                                                           const ImageOutput& output) {
  if (output.format == ImageOutput::Format::Jpeg) return encode_rgba_jpeg(pixels, width, height, stride, output.quality);
  return encode_rgba_png(pixels, width, height, stride);
}

}  // namespace zarvo::native_reader
