// The fallback renderer when the PDFium library file is absent: poppler-glib with cairo. It stands
// in for the platform PDF classes, so it answers their way: page sizes in device-independent
// pixels (1/96 inch) and NATIVE_READER_UNAVAILABLE for every failed library call.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "src/native_reader/reader_result.h"
#include "src/native_reader/render/pdfium_document.h"
#include "src/native_reader/request/render_request.h"

namespace zarvo::native_reader {

inline constexpr std::uint64_t kFallbackImageLimit = 33'554'432;  // 32 MiB of encoded image per render

class FallbackDocument;  // one open document
struct FallbackDocumentRelease {
  void operator()(FallbackDocument* document) const;
};
using FallbackDocumentPtr = std::unique_ptr<FallbackDocument, FallbackDocumentRelease>;

struct FallbackOpened {
  FallbackDocumentPtr document;
  std::uint32_t pages = 0;
  double width = 0;   // page 1, in 1/96 inch
  double height = 0;
};

// Opens the file without a password; a document that needs one fails.
ReaderResult<FallbackOpened> fallback_open_document(const std::filesystem::path& path);

// Renders the crop of the page scaled to fill width x height pixels over white, as PNG (or the
// JPEG `output` asks for).
ReaderResult<std::vector<std::uint8_t>> fallback_render_page(FallbackDocument& document, const Render& request,
                                                             const ImageOutput& output,
                                                             const StillWanted& still_wanted);

}  // namespace zarvo::native_reader
