#include "src/native_reader/render/png_writer.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <new>

namespace zarvo::native_reader {

namespace {

struct Sink {
  std::vector<std::uint8_t>* out;
};

void write_to_sink(png_structp png, png_bytep data, png_size_t length) {
  auto* sink = static_cast<Sink*>(png_get_io_ptr(png));
  try {
    sink->out->insert(sink->out->end(), data, data + length);
  } catch (const std::bad_alloc&) {
    png_error(png, "out of memory");
  }
}

void flush_sink(png_structp) {}

// Runs libpng; false when it reported an error. Holds no C++ object that needs a destructor, since
// libpng leaves by longjmp on an error.
bool encode(std::vector<std::uint8_t>* out, const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height,
            std::size_t stride) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  Sink sink{out};
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &sink, write_to_sink, flush_sink);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // Speed over size: page images are made on demand while the user scrolls and never stored on
  // disk. The "up" filter with run-length deflate keeps white margins and flat areas small.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
  png_set_compression_level(png, 1);
  png_set_compression_strategy(png, Z_RLE);
  png_write_info(png, info);
  for (std::uint32_t y = 0; y < height; ++y) png_write_row(png, pixels + y * stride);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> encode_rgba_png(const std::uint8_t* pixels, std::uint32_t width,
                                                         std::uint32_t height, std::size_t stride) {
  std::vector<std::uint8_t> out;
  try {
    out.reserve(std::size_t{width} * height / 8 + 1024);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  if (!encode(&out, pixels, width, height, stride)) return std::nullopt;
  return out;
}

}  // namespace zarvo::native_reader
