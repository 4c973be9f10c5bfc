/*
 * Opens and draws PDF pages with Poppler and Cairo. Opening yields an owned document with its page
 * count and the size of its first page. Rendering maps the requested crop onto an image surface,
 * rewrites the pixels in place as R, G, B, A and passes them to the shared encoder. Small owner
 * structs release the GLib and Cairo objects on each return path.
 */
#include "src/native_reader/render/poppler_document.h"

#include <cairo.h>
#include <poppler.h>

#include <cmath>

#include "src/native_reader/reader_codes.h"
#include "src/native_reader/render/image_encoder.h"

namespace zarvo::native_reader {

// Holds one GObject reference and drops it when destroyed; a copy would drop it twice, so copying
// is deleted.
class FallbackDocument {
 public:
  explicit FallbackDocument(::PopplerDocument* doc) : doc_(doc) {}
  ~FallbackDocument() { g_object_unref(doc_); }
  FallbackDocument(const FallbackDocument&) = delete;
  FallbackDocument& operator=(const FallbackDocument&) = delete;
  ::PopplerDocument* get() const { return doc_; }

 private:
  ::PopplerDocument* doc_;
};

// Defined after the class because delete needs the complete type to run its destructor.
void FallbackDocumentRelease::operator()(FallbackDocument* document) const { delete document; }

namespace {

// Converts points, 72 to the inch, to units of 96 to the inch: a page 612 points wide becomes 816.
constexpr double kDipsPerPoint = 96.0 / 72.0;

struct PageRef {
  PopplerPage* page;
  ~PageRef() {
    if (page) g_object_unref(page);
  }
};

// On failure Cairo returns an error object rather than null, so destroying without a check is
// fine.
struct Surface {
  cairo_surface_t* surface;
  ~Surface() { cairo_surface_destroy(surface); }
};

struct Context {
  cairo_t* cr;
  ~Context() { cairo_destroy(cr); }
};

}  // namespace

ReaderResult<FallbackOpened> fallback_open_document(const std::filesystem::path& path) {
  // Poppler opens a URI, not a path; a relative path cannot be converted and ends here.
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  if (!uri) return reader_error(kUnavailable);
  GError* error = nullptr;
  ::PopplerDocument* doc = poppler_document_new_from_file(uri, nullptr, &error);
  g_free(uri);
  if (!doc) {
    if (error) g_error_free(error);
    return reader_error(kUnavailable);
  }
  FallbackOpened opened;
  // Ownership is taken at once, so the returns below release the document.
  opened.document.reset(new FallbackDocument(doc));
  int pages = poppler_document_get_n_pages(doc);
  if (pages < 1) return reader_error(kSource);
  PageRef first{poppler_document_get_page(doc, 0)};
  if (!first.page) return reader_error(kUnavailable);
  double width = 0, height = 0;
  poppler_page_get_size(first.page, &width, &height);
  opened.pages = static_cast<std::uint32_t>(pages);
  opened.width = width * kDipsPerPoint;
  opened.height = height * kDipsPerPoint;
  return opened;
}

ReaderResult<std::vector<std::uint8_t>> fallback_render_page(FallbackDocument& document, const Render& request,
                                                             const ImageOutput& output,
                                                             const StillWanted& still_wanted) {
  PageRef page{poppler_document_get_page(document.get(), static_cast<int>(request.page - 1))};
  if (!page.page) return reader_error(kUnavailable);
  double page_w = 0, page_h = 0;  // points, in the page's displayed orientation
  poppler_page_get_size(page.page, &page_w, &page_h);
  const double x = request.crop[0], y = request.crop[1], w = request.crop[2], h = request.crop[3];
  // The source rectangle, as the platform classes take it: products in double precision stored
  // in single precision.
  const double src_x = static_cast<float>(x * page_w), src_y = static_cast<float>(y * page_h);
  const double src_w = static_cast<float>(w * page_w), src_h = static_cast<float>(h * page_h);
  // Written as a negated comparison so that NaN is refused along with zero and negative sizes;
  // both values are divisors below.
  if (!(src_w > 0) || !(src_h > 0)) return reader_error(kUnavailable);

  Surface surface{cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(request.width),
                                             static_cast<int>(request.height))};
  if (cairo_surface_status(surface.surface) != CAIRO_STATUS_SUCCESS) return reader_error(kUnavailable);
  {
    // The inner block ends the context before the surface's pixels are read directly.
    Context context{cairo_create(surface.surface)};
    cairo_t* cr = context.cr;
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    // Points are shifted first and scaled second, although the calls stand the other way round.
    // With a source rectangle at (150, 400) of 300 x 200 points and a 900 x 600 image, the scale
    // is 3: point (150, 400) lands on pixel (0, 0) and (450, 600) on (900, 600).
    cairo_scale(cr, request.width / src_w, request.height / src_h);
    cairo_translate(cr, -src_x, -src_y);
    cairo_rectangle(cr, src_x, src_y, src_w, src_h);
    cairo_clip(cr);
    // A Cairo context keeps its first error, so one check covers all the calls above.
    if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) return reader_error(kUnavailable);
    poppler_page_render(page.page, cr);
    if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) return reader_error(kUnavailable);
  }
  // Cairo requires a flush before its pixel memory is accessed directly.
  cairo_surface_flush(surface.surface);
  if (!still_wanted()) return reader_error(kCancelled);

  // Cairo keeps native-endian ARGB words. Everything was drawn over opaque white, so every pixel
  // is opaque and premultiplication changed nothing: only the byte order changes, to R, G, B, A.
  unsigned char* data = cairo_image_surface_get_data(surface.surface);
  // Cairo chooses the row length, so it is asked for here and passed on to the encoder instead of
  // assuming width * 4.
  const int stride = cairo_image_surface_get_stride(surface.surface);
  for (std::uint32_t row = 0; row < request.height; ++row) {
    auto* pixel = reinterpret_cast<std::uint32_t*>(data + std::size_t(row) * stride);
    auto* out = reinterpret_cast<std::uint8_t*>(pixel);
    for (std::uint32_t col = 0; col < request.width; ++col) {
      // The word is read whole before its own four bytes are overwritten: 0xFF112233 becomes the
      // bytes 11, 22, 33, FF.
      const std::uint32_t argb = pixel[col];
      out[col * 4 + 0] = static_cast<std::uint8_t>(argb >> 16);
      out[col * 4 + 1] = static_cast<std::uint8_t>(argb >> 8);
      out[col * 4 + 2] = static_cast<std::uint8_t>(argb);
      out[col * 4 + 3] = static_cast<std::uint8_t>(argb >> 24);
    }
  }
  std::optional<std::vector<std::uint8_t>> image =
      encode_page_image(data, request.width, request.height, static_cast<std::size_t>(stride), output);
  if (!image) return reader_error(kUnavailable);
  // The limit concerns the encoded size, which is not known until the encoder has finished.
  if (image->size() > kFallbackImageLimit) return reader_error(kImageLimit);
  return std::move(*image);
}

}  // namespace zarvo::native_reader
