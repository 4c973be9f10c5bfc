// The pages of the print document, read from memory with poppler-glib and rasterised with cairo
// for printing. Failures are PrintError texts starting with "System PDF: ", the form every failure
// of reading or rasterising the print document takes.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace zarvo {

struct PageSizeMm {
  double width = 0, height = 0;
};

class PdfPages {
 public:
  // Loads the document; the bytes are shared, not copied.
  explicit PdfPages(std::shared_ptr<const std::vector<std::uint8_t>> pdf);
  ~PdfPages();
  PdfPages(const PdfPages&) = delete;
  PdfPages& operator=(const PdfPages&) = delete;

  std::uint32_t count() const;
  // Size of the page with 0-based index, in millimetres, as it is shown (its rotation applied).
  PageSizeMm page_size(std::uint32_t index) const;
  // The whole page at width × height pixels on white, for printing: width × height × 4 bytes,
  // blue, green, red and one unused byte per pixel, rows top to bottom.
  std::vector<std::uint8_t> render(std::uint32_t index, std::uint32_t width, std::uint32_t height) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// "System PDF: " and the text, then the failure code in parentheses as 0x and eight upper-case
// hexadecimal digits.
std::string windows_pdf_error(const std::string& text, std::uint32_t code = 0x80004005u);

}  // namespace zarvo
