/*
 * Opens a PDF held in memory with poppler, reports its page count and page sizes, and draws single
 * pages into pixel buffers with cairo. The constructor either yields a loaded document or throws,
 * so the other methods use the document without checking it. Each call that needs a page fetches
 * it afresh through page_at and releases it before returning or throwing. Failures found here are
 * worded by windows_pdf_error.
 */
#include "src/native_print/pdf_pages.h"

#include <cairo.h>
#include <poppler.h>

#include <cstdio>
#include <string>

#include "src/native_print/print_error.h"

namespace zarvo {

// Trailing white space is cut so the code follows the text directly: "Bad file\n" with 0x8007000D
// gives "System PDF: Bad file (0x8007000D)". Empty text leaves the code alone, without
// parentheses.
std::string windows_pdf_error(const std::string& text, std::uint32_t code) {
  std::string t = text;
  while (!t.empty() && (t.back() == ' ' || t.back() == '\n' || t.back() == '\r' || t.back() == '\t')) t.pop_back();
  // "0x", eight digits and the terminator take 11 bytes.
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08X", code);
  return "System PDF: " + (t.empty() ? std::string(hex) : t + " (" + hex + ")");
}

namespace {
// Poppler's code for a document it cannot read and for a wrong or missing password.
constexpr std::uint32_t kInvalidData = 0x8007000Du;     // the data is invalid
constexpr std::uint32_t kAccessDenied = 0x80070005u;    // access is denied
constexpr std::uint32_t kInvalidArgument = 0x80070057u;  // the parameter is incorrect
}  // namespace

// Keeps the poppler types out of the header.
struct PdfPages::Impl {
  std::shared_ptr<const std::vector<std::uint8_t>> bytes;
  PopplerDocument* document = nullptr;
};

PdfPages::PdfPages(std::shared_ptr<const std::vector<std::uint8_t>> pdf) : impl_(std::make_unique<Impl>()) {
  impl_->bytes = std::move(pdf);
  // GBytes over the shared buffer; the buffer lives as long as poppler holds it.
  auto* holder = new std::shared_ptr<const std::vector<std::uint8_t>>(impl_->bytes);
  // The free function deletes the holder when the last reference to the GBytes goes, which is what
  // ties the buffer's life to poppler's use of it.
  GBytes* data = g_bytes_new_with_free_func(
      (*holder)->data(), (*holder)->size(),
      [](gpointer p) { delete static_cast<std::shared_ptr<const std::vector<std::uint8_t>>*>(p); }, holder);
  GError* error = nullptr;
  impl_->document = poppler_document_new_from_bytes(data, nullptr, &error);
  // Drops only this function's reference; a loaded document keeps its own.
  g_bytes_unref(data);
  if (!impl_->document) {
    std::string text = error ? error->message : "The document could not be read";
    // No password is passed, so a document that needs one fails as encrypted and gets the
    // access-denied code. Text and flag are both taken before the error is freed.
    const bool locked = error && error->domain == POPPLER_ERROR && error->code == POPPLER_ERROR_ENCRYPTED;
    if (error) g_error_free(error);
    throw PrintError(windows_pdf_error(text, locked ? kAccessDenied : kInvalidData));
  }
}

PdfPages::~PdfPages() {
  if (impl_ && impl_->document) g_object_unref(impl_->document);
}

std::uint32_t PdfPages::count() const {
  const int n = poppler_document_get_n_pages(impl_->document);
  // A negative count is reported as 0 rather than wrapping to a huge unsigned number.
  return n > 0 ? static_cast<std::uint32_t>(n) : 0;
}

namespace {
// Returns a reference the caller must release. An index past the last page makes poppler return
// null, which becomes the exception.
PopplerPage* page_at(PopplerDocument* document, std::uint32_t index) {
  PopplerPage* page = poppler_document_get_page(document, static_cast<int>(index));
  if (!page) throw PrintError(windows_pdf_error("The page could not be read", kInvalidArgument));
  return page;
}
}  // namespace

PageSizeMm PdfPages::page_size(std::uint32_t index) const {
  PopplerPage* page = page_at(impl_->document, index);
  double w = 0, h = 0;
  poppler_page_get_size(page, &w, &h);  // points, rotation applied
  g_object_unref(page);
  // Written as a negated comparison so that NaN is refused along with zero and negative sizes.
  if (!(w > 0) || !(h > 0)) throw PrintError(windows_pdf_error("The page has no size", kInvalidData));
  // A point is 1/72 inch, so 612 × 792 points give 215.9 × 279.4 mm.
  return {w * 25.4 / 72.0, h * 25.4 / 72.0};
}

std::vector<std::uint8_t> PdfPages::render(std::uint32_t index, std::uint32_t width, std::uint32_t height) const {
  PopplerPage* page = page_at(impl_->document, index);
  double pw = 0, ph = 0;
  poppler_page_get_size(page, &pw, &ph);
  std::vector<std::uint8_t> pixels;
  try {
    // Widening first keeps the product out of 32-bit arithmetic: 40000 × 40000 × 4 is 6.4 billion,
    // which would wrap.
    pixels.resize(static_cast<std::size_t>(width) * height * 4);
  } catch (const std::bad_alloc&) {
    g_object_unref(page);
    throw PrintError(windows_pdf_error("Not enough memory to rasterise the page", 0x8007000Eu));
  }
  // ARGB32 rows are exactly width × 4 bytes, so cairo draws straight into the result.
  cairo_surface_t* surface = cairo_image_surface_create_for_data(pixels.data(), CAIRO_FORMAT_ARGB32,
                                                                 static_cast<int>(width), static_cast<int>(height),
                                                                 static_cast<int>(width) * 4);
  cairo_t* cr = cairo_create(surface);
  // The buffer starts as zeros, which is transparent black, so white is painted over the whole
  // surface before the page is drawn.
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  // Maps points to pixels, for example 2550 / 612 = 4.17 across. Each axis has its own factor, so
  // a pixel size with other proportions stretches the page.
  cairo_scale(cr, width / pw, height / ph);
  poppler_page_render_for_printing(page, cr);
  // Cairo keeps the first error on the context, so one check covers all the drawing, but it must
  // be read before the context is destroyed.
  const cairo_status_t status = cairo_status(cr);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  cairo_surface_destroy(surface);
  g_object_unref(page);
  // Thrown only after the context, surface and page are released; the text gets the default code
  // 0x80004005.
  if (status != CAIRO_STATUS_SUCCESS) throw PrintError(windows_pdf_error(cairo_status_to_string(status)));
  return pixels;
}

}  // namespace zarvo
