// Documents opened with PDFium: the whole file held in memory, one page kept loaded, crops of pages
// rendered to PNG.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "src/native_reader/reader_result.h"
#include "src/native_reader/render/pdfium_library.h"
#include "src/native_reader/request/render_request.h"

namespace zarvo::native_reader {

inline constexpr std::uint64_t kPdfiumMaxSourceBytes = 134'217'728;  // 128 MiB
inline constexpr double kPdfiumMaxFullPagePixels = 1'000'000.0;       // pixels in each direction

// A file's bytes, read whole.
struct FileBytes {
  std::unique_ptr<std::uint8_t[]> data;
  std::size_t size = 0;
};

class PdfiumDocument {
 public:
  PdfiumDocument(FileBytes bytes, void (*close_document)(FpdfDocument), FpdfDocument handle)
      : bytes_(std::move(bytes)), close_document_(close_document), handle_(handle) {}
  PdfiumDocument(const PdfiumDocument&) = delete;
  PdfiumDocument& operator=(const PdfiumDocument&) = delete;
  // Closes the loaded page, then the document, then frees the file's bytes.
  ~PdfiumDocument();

  FpdfDocument handle() const { return handle_; }
  // Page n (1-based), loaded unless it is the page kept from the last call; nullptr when PDFium
  // cannot load it (the kept page then stays).
  FpdfPage page(const PdfiumLibrary& lib, std::uint32_t number);
  std::uint64_t page_loads() const { return page_loads_; }

 private:
  struct CachedPage {
    std::uint32_t number;
    void (*close_page)(FpdfPage);
    FpdfPage handle;
  };
  FileBytes bytes_;  // PDFium reads from these for the document's whole life
  void (*close_document_)(FpdfDocument);
  FpdfDocument handle_;
  std::optional<CachedPage> cached_page_;
  std::uint64_t page_loads_ = 0;
};

// Reads the file whole (at most 128 MiB), checks it against the length just read from its metadata
// and against the expected SHA-256 (64 lower-case hex digits) when one is given, and loads it.
ReaderResult<std::unique_ptr<PdfiumDocument>> pdfium_open_document(const PdfiumLibrary& lib,
                                                                   const std::filesystem::path& path,
                                                                   std::uint64_t length,
                                                                   const std::optional<std::string>& expected_sha256);

// Width and height of page 1 in points.
ReaderResult<std::pair<double, double>> pdfium_page_size(const PdfiumLibrary& lib, PdfiumDocument& document);

// Answers whether the image is still wanted once the page has been drawn.
using StillWanted = std::function<bool()>;

// Renders the request's crop of its page into a PNG (or the JPEG `output` asks for) of width x
// height pixels over white, page content only (no annotations). The request has been checked
// against the limits and the page count.
ReaderResult<std::vector<std::uint8_t>> pdfium_render_page(const PdfiumLibrary& lib, PdfiumDocument& document,
                                                           const Render& request, const ImageOutput& output,
                                                           const StillWanted& still_wanted);

// Rounds half away from zero into a signed 32-bit integer, saturating; NaN gives 0.
int round_to_i32(double value);

}  // namespace zarvo::native_reader
