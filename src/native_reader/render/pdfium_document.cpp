/*
 * Opens a PDF from memory and draws crops of its pages through the PDFium function table. Opening
 * reads the file, checks its length and digest, and hands the bytes to a PdfiumDocument, which
 * keeps them together with the PDFium handle. Page size and rendering both fetch their page
 * through that object, so repeated work on one page loads it once. Rendering draws into a buffer
 * owned here, asks whether the image is still wanted, and then encodes it.
 */
#include "src/native_reader/render/pdfium_document.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <limits>
#include <new>

#include "src/native_reader/reader_codes.h"
#include "src/native_reader/render/image_encoder.h"
#include "src/platform/hex_text.h"

namespace zarvo::native_reader {

namespace {

constexpr int kBitmapBgra = 4;             // FPDFBitmap_BGRA
constexpr int kRenderReverseByteOrder = 0x10;  // FPDF_REVERSE_BYTE_ORDER: pixels come out as R, G, B, A

std::string sha256_hex(const FileBytes& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(bytes.data.get(), bytes.size, digest, &length, EVP_sha256(), nullptr) != 1) return {};
  return hex_text(digest, length);
}

// Reads from the start of the file into a buffer of `length` + 1 bytes, so that a file that grew
// shows up as one byte too many; nullopt on an open or read failure.
std::optional<FileBytes> read_file_bytes(const std::filesystem::path& path, std::uint64_t length) {
  // Without blocking: a named pipe given as a PDF reads as empty instead of holding the helper.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  FileBytes bytes;
  // For a length of 10 the buffer holds 11 bytes: a grown file fills all 11 and a shortened one
  // leaves fewer than 10, so both differ from the expected size.
  const std::size_t capacity = static_cast<std::size_t>(length) + 1;
  // The array is not initialised; the first `size` bytes are the valid ones. With nothrow, a
  // failed allocation takes the same path as a failed read.
  bytes.data.reset(new (std::nothrow) std::uint8_t[capacity]);
  if (!bytes.data) {
    ::close(fd);
    return std::nullopt;
  }
  // A read may return less than asked, so the loop goes on until the buffer is full or the file
  // ends.
  while (bytes.size < capacity) {
    ssize_t got = ::read(fd, bytes.data.get() + bytes.size, std::min<std::size_t>(capacity - bytes.size, 1 << 24));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (got == 0) break;
    bytes.size += static_cast<std::size_t>(got);
  }
  ::close(fd);
  return bytes;
}

}  // namespace

int round_to_i32(double value) {
  if (std::isnan(value)) return 0;
  double r = std::round(value);
  // The range is checked before the cast, because converting an out-of-range double to int is
  // undefined.
  if (r <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  if (r >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  return static_cast<int>(r);
}

PdfiumDocument::~PdfiumDocument() {
  if (cached_page_) cached_page_->close_page(cached_page_->handle);
  close_document_(handle_);
}

// The new page is loaded before the kept one is closed, so a failed load leaves the cache as it
// was. The count rises for failed loads too, but not when the kept page is reused.
FpdfPage PdfiumDocument::page(const PdfiumLibrary& lib, std::uint32_t number) {
  if (cached_page_ && cached_page_->number == number) return cached_page_->handle;
  FpdfPage loaded = lib.load_page(handle_, static_cast<int>(number - 1));
  ++page_loads_;
  if (!loaded) return nullptr;
  if (cached_page_) cached_page_->close_page(cached_page_->handle);
  cached_page_ = CachedPage{number, lib.close_page, loaded};
  return loaded;
}

ReaderResult<std::unique_ptr<PdfiumDocument>> pdfium_open_document(const PdfiumLibrary& lib,
                                                                   const std::filesystem::path& path,
                                                                   std::uint64_t length,
                                                                   const std::optional<std::string>& expected_sha256) {
  // Checked before reading, so the length also bounds the buffer that is allocated.
  if (length > kPdfiumMaxSourceBytes) return reader_error(kPdfiumSourceLimit);
  std::optional<FileBytes> bytes = read_file_bytes(path, length);
  if (!bytes) return reader_error(kPdfiumSource);
  if (bytes->size != length) return reader_error(kSourceChanged);
  if (expected_sha256 && sha256_hex(*bytes) != *expected_sha256) return reader_error(kSourceChanged);
  FpdfDocument handle = lib.load_mem_document(bytes->data.get(), bytes->size, nullptr);
  if (!handle) return reader_error(kPdfiumHandle);
  // PDFium goes on reading from the buffer. Moving FileBytes passes on the pointer and leaves the
  // heap block at the same address, so the handle stays valid.
  return std::make_unique<PdfiumDocument>(std::move(*bytes), lib.close_document, handle);
}

ReaderResult<std::pair<double, double>> pdfium_page_size(const PdfiumLibrary& lib, PdfiumDocument& document) {
  FpdfPage page = document.page(lib, 1);
  if (!page) return reader_error(kPdfiumHandle);
  double width = lib.get_page_width(page);
  double height = lib.get_page_height(page);
  if (!std::isfinite(width) || !std::isfinite(height) || !(width > 0) || !(height > 0)) {
    return reader_error(kPdfiumPageSize);
  }
  return std::make_pair(width, height);
}

ReaderResult<std::vector<std::uint8_t>> pdfium_render_page(const PdfiumLibrary& lib, PdfiumDocument& document,
                                                           const Render& request, const ImageOutput& output,
                                                           const StillWanted& still_wanted) {
  const double x = request.crop[0], y = request.crop[1], w = request.crop[2], h = request.crop[3];
  // The crop is given in fractions of the page. A crop 0.5 wide drawn 800 pixels wide means a full
  // page of 1600 pixels.
  const double full_w = request.width / w;
  const double full_h = request.height / h;
  // The limit applies to the whole page, not the image: a crop 0.0005 wide at 800 pixels needs
  // 1,600,000 and is refused.
  if (full_w > kPdfiumMaxFullPagePixels || full_h > kPdfiumMaxFullPagePixels) return reader_error(kPdfiumRenderLimit);

  FpdfPage page = document.page(lib, request.page);
  if (!page) return reader_error(kPdfiumHandle);

  const int width = static_cast<int>(request.width);
  const int height = static_cast<int>(request.height);
  // Widened before multiplying, so the byte count is not computed in 32 bits.
  const std::size_t stride = std::size_t{request.width} * 4;
  std::vector<std::uint8_t> pixels(stride * request.height);
  // The bitmap draws straight into `pixels`, which must outlive it; destroying the bitmap leaves
  // the vector and its contents in place.
  FpdfBitmap bitmap = lib.bitmap_create(width, height, kBitmapBgra, pixels.data(), static_cast<int>(stride));
  if (!bitmap) return reader_error(kPdfiumHandle);
  if (!lib.bitmap_fill_rect(bitmap, 0, 0, width, height, 0xFFFFFFFFul)) {
    lib.bitmap_destroy(bitmap);
    return reader_error(kPdfiumBitmap);
  }
  // The whole page at full size, moved so that the crop's top-left corner is the bitmap's first
  // pixel: the bitmap shows exactly the crop, and whatever lies beyond the page stays white.
  lib.render_page_bitmap(bitmap, page, -round_to_i32(x * full_w), -round_to_i32(y * full_h), round_to_i32(full_w),
                         round_to_i32(full_h), 0, kRenderReverseByteOrder);
  lib.bitmap_destroy(bitmap);
  // Asked between drawing and encoding, so an abandoned request does not pay for compression.
  if (!still_wanted()) return reader_error(kCancelled);

  std::optional<std::vector<std::uint8_t>> image =
      encode_page_image(pixels.data(), request.width, request.height, stride, output);
  if (!image) return reader_error(output.format == ImageOutput::Format::Jpeg ? kPdfiumJpeg : kPdfiumPng);
  return std::move(*image);
}

}  // namespace zarvo::native_reader
