// Both renderers in this process: PDFium from the real libpdfium.so, and the poppler fallback.
// Pixel checks use small PDFs written at test time with coloured squares at known places.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>

#include "src/native_reader/render/pdfium_document.h"
#include "src/native_reader/render/pdfium_library.h"
#include "src/native_reader/render/poppler_document.h"
#include "tests/native_reader/support.h"

namespace zarvo::native_reader {
namespace {

using namespace test;

// Builds small PDFs in a per-test temporary folder, opens them through a common Renderer interface
// and probes the encoded images that come back. One PDFium library is loaded for the whole suite
// and borrowed by each PdfiumRenderer, while documents belong to the renderer that opened them. A
// test calls open() first and render() after it succeeds. Tests of page loads, limits, digests and
// page sizes call the pdfium_ and fallback_ functions directly, because the interface hides those
// details. Requests come from this helper, whose crop is x, y, width and height as fractions of
// the page.
Render request(std::uint32_t page, std::uint32_t width, std::uint32_t height,
               std::array<double, 4> crop = {0, 0, 1, 1}) {
  Render r;
  r.token = "t";
  r.request_id = "r";
  r.page = page;
  r.width = width;
  r.height = height;
  r.crop = crop;
  return r;
}

// Passed wherever a render must run to its end; the cancellation test supplies its own callback
// that answers false.
const StillWanted kWanted = [] { return true; };

// One renderer behind one interface, so that every pixel check runs on both.
class Renderer {
 public:
  // Needed because both() hands out renderers as unique_ptr<Renderer>: deleting through the base
  // must also destroy the document held by the derived class.
  virtual ~Renderer() = default;
  virtual std::string name() const = 0;
  // Opens the file; answers the error text or empty.
  virtual std::string open(const fs::path& path) = 0;
  // The default output, a PNG, is declared only here. Default arguments follow the static type, so
  // a call on a PdfiumRenderer or FallbackRenderer variable has to pass {} itself, while calls
  // through Renderer may leave it out.
  virtual ReaderResult<std::vector<std::uint8_t>> render(const Render& r, const StillWanted& wanted,
                                                         const ImageOutput& output = {}) = 0;
};

// Borrows the library and owns one document at a time. The library must outlive it, which holds
// because these objects are locals of a test and the suite deletes the library after its last
// test.
class PdfiumRenderer : public Renderer {
 public:
  explicit PdfiumRenderer(PdfiumLibrary& lib) : lib_(lib) {}
  std::string name() const override { return "pdfium"; }
  std::string open(const fs::path& path) override {
    // Passes the file's present size as the expected length and no digest, so the source checks
    // cannot refuse a file that nobody is changing.
    auto opened = pdfium_open_document(lib_, path, fs::file_size(path), std::nullopt);
    if (!opened.ok()) return opened.error();
    // Replaces the document of an earlier open(). A failed open returns before this line and
    // leaves the earlier document in place.
    doc_ = std::move(opened.value());
    return "";
  }
  ReaderResult<std::vector<std::uint8_t>> render(const Render& r, const StillWanted& wanted,
                                                 const ImageOutput& output) override {
    // Dereferences doc_, so a successful open() must come first. The output goes before the
    // callback here, the reverse of the interface's order.
    return pdfium_render_page(lib_, *doc_, r, output, wanted);
  }

 private:
  PdfiumLibrary& lib_;
  std::unique_ptr<PdfiumDocument> doc_;
};

// Needs no library object, only the file's path. Of what opening returns it keeps the document
// alone; the page count and size that come with it are checked in PageSizesInEachRenderersUnit.
class FallbackRenderer : public Renderer {
 public:
  std::string name() const override { return "fallback"; }
  std::string open(const fs::path& path) override {
    auto opened = fallback_open_document(path);
    if (!opened.ok()) return opened.error();
    doc_ = std::move(opened.value().document);
    return "";
  }
  ReaderResult<std::vector<std::uint8_t>> render(const Render& r, const StillWanted& wanted,
                                                 const ImageOutput& output) override {
    return fallback_render_page(*doc_, r, output, wanted);
  }

 private:
  FallbackDocumentPtr doc_;
};

class Renderers : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto loaded = load_pdfium(real_pdfium_library());
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    // Takes ownership out of the result; otherwise the library would be destroyed when this
    // function returns. TearDownTestSuite deletes the raw pointer.
    library_ = loaded.value().release();
  }
  static void TearDownTestSuite() {
    delete library_;
    library_ = nullptr;
  }

  // Makes new renderers with no document open on each call, so a test must open its file on each
  // of them before rendering.
  std::vector<std::unique_ptr<Renderer>> both() {
    std::vector<std::unique_ptr<Renderer>> r;
    r.push_back(std::make_unique<PdfiumRenderer>(*library_));
    r.push_back(std::make_unique<FallbackRenderer>());
    return r;
  }

  fs::path pdf(const std::string& name, const std::string& bytes) {
    fs::path path = dir_.path() / name;
    write_file(path, bytes);
    return path;
  }

  static PdfiumLibrary* library_;
  TempDir dir_;
};

// Null until SetUpTestSuite has loaded the library, and null again after the suite.
PdfiumLibrary* Renderers::library_ = nullptr;

TEST_F(Renderers, DrawTheSquaresWhereThePageHasThem) {
  const fs::path flat = pdf("boxes.pdf", make_pdf({boxes_page()}));
  const fs::path turned = pdf("turned.pdf", make_pdf({boxes_page(90)}));
  // A pixel of the finished image, counted from its top left corner, and the colour expected
  // there.
  struct Probe {
    std::uint32_t x, y;
    int r, g, b;
  };
  // The file is a pointer to one of the two paths above, which outlive the table.
  struct Case {
    const char* what;
    const fs::path* file;
    Render request;
    std::vector<Probe> probes;
  };
  // The page is 200 x 100 pt, and a probe maps back as crop origin plus pixel divided by scale. In
  // the lower right crop, pixel (120, 40) is point (100 + 60, 40 + 20) = (160, 60), inside the
  // blue square. The stretched crop covers x 20..100 and y 20..60 pt at 1.25 px/pt across and 0.5
  // down, so pixel (25, 10) is point (40, 40) and (75, 10) is (80, 40). The quarter turn sends (x,
  // y) to (100 - y, x).
  const Case cases[] = {
      {"whole page at 2 px/pt", &flat, request(1, 400, 200),
       {{80, 80, 255, 0, 0}, {320, 120, 0, 0, 255}, {200, 100, 255, 255, 255}, {10, 10, 255, 255, 255}}},
      // The right half below y 40 pt: x 100..200, y 40..100 pt at 2 px/pt.
      {"crop of the lower right", &flat, request(1, 200, 120, {0.5, 0.4, 0.5, 0.6}),
       {{120, 40, 0, 0, 255}, {20, 100, 255, 255, 255}, {190, 110, 255, 255, 255}}},
      // A crop stretched to a wider image: the red square's left half fills the left half.
      {"crop stretched", &flat, request(1, 100, 20, {0.1, 0.2, 0.4, 0.4}),
       {{25, 10, 255, 0, 0}, {75, 10, 255, 255, 255}}},
      // Turned a quarter clockwise: 100 x 200 pt; the red square's centre (40, 40) moves to (60, 40).
      {"page turned by /Rotate 90", &turned, request(1, 100, 200),
       {{60, 40, 255, 0, 0}, {40, 160, 0, 0, 255}, {20, 100, 255, 255, 255}}},
  };
  for (auto& renderer : both()) {
    for (const Case& c : cases) {
      SCOPED_TRACE(renderer->name() + ": " + c.what);
      // Opens again for every case, so the same renderer also has to switch between the flat and
      // the turned file.
      ASSERT_EQ(renderer->open(*c.file), "");
      auto png = renderer->render(c.request, kWanted);
      ASSERT_TRUE(png.ok()) << png.error();
      Image image = decode_png(png.value());
      EXPECT_EQ(image.color_type, 6);  // RGBA
      EXPECT_EQ(image.bit_depth, 8);
      // Asserted rather than expected: the probes are placed for the requested size and would mean
      // nothing in an image of another size.
      ASSERT_EQ(image.width, c.request.width);
      ASSERT_EQ(image.height, c.request.height);
      for (const Probe& p : c.probes) {
        auto px = image.at(p.x, p.y);
        EXPECT_TRUE(near(px, p.r, p.g, p.b)) << "pixel (" << p.x << ", " << p.y << ") is " << px[0] << " " << px[1]
                                             << " " << px[2] << " " << px[3];
      }
    }
  }
}

TEST_F(Renderers, WriteAJpegAtTheRequestedQualityWhenAskedFor) {
  const fs::path path = pdf("boxes.pdf", make_pdf({boxes_page()}));
  for (auto& renderer : both()) {
    SCOPED_TRACE(renderer->name());
    ASSERT_EQ(renderer->open(path), "");
    std::vector<std::size_t> sizes;
    // 30 and 100 are the lowest and highest quality that read_image_output accepts.
    for (std::uint32_t quality : {30u, 85u, 100u}) {
      SCOPED_TRACE(quality);
      auto jpeg = renderer->render(request(1, 400, 200), kWanted, {ImageOutput::Format::Jpeg, quality});
      ASSERT_TRUE(jpeg.ok()) << jpeg.error();
      Image image = decode_jpeg(jpeg.value());
      ASSERT_EQ(image.width, 400u);
      ASSERT_EQ(image.height, 200u);
      // The wide tolerance of 24 allows for JPEG's lossy colours; the probes sit well inside flat
      // areas, away from ringing at the edges.
      EXPECT_TRUE(near(image.at(80, 80), 255, 0, 0, 24));
      EXPECT_TRUE(near(image.at(320, 120), 0, 0, 255, 24));
      EXPECT_TRUE(near(image.at(200, 100), 255, 255, 255, 24));
      sizes.push_back(jpeg.value().size());
    }
    // Growing sizes show that the quality reaches the encoder. If it were ignored, the three files
    // would come out equally long.
    EXPECT_LT(sizes[0], sizes[1]);
    EXPECT_LT(sizes[1], sizes[2]);
  }
}

TEST_F(Renderers, DrawTheRequestedPage) {
  std::vector<FixturePage> pages;
  for (int n = 1; n <= 6; ++n) pages.push_back(numbered_page(n));
  const fs::path path = pdf("numbered.pdf", make_pdf(pages));
  for (auto& renderer : both()) {
    SCOPED_TRACE(renderer->name());
    ASSERT_EQ(renderer->open(path), "");
    // Goes forward, back and forward again, so a renderer that merely steps through the pages or
    // stays on the first one fails.
    for (std::uint32_t page : {5u, 2u, 6u}) {
      auto png = renderer->render(request(page, 20, 10), kWanted);
      ASSERT_TRUE(png.ok()) << png.error();
      // Page n is filled with grey 20 * n: page 5 gives 100, page 2 gives 40 and page 6 gives 120.
      // Neighbouring pages differ by 20, so a tolerance of 3 cannot mistake one for another.
      const int grey = static_cast<int>(page) * 20;
      EXPECT_TRUE(near(decode_png(png.value()).at(10, 5), grey, grey, grey, 3)) << "page " << page;
    }
  }
}

TEST_F(Renderers, AnImageNoLongerWantedOnceDrawnIsCancelledAndTheDocumentStaysUsable) {
  const fs::path path = pdf("boxes.pdf", make_pdf({boxes_page()}));
  for (auto& renderer : both()) {
    SCOPED_TRACE(renderer->name());
    ASSERT_EQ(renderer->open(path), "");
    int asked = 0;
    // The callback refuses at once and counts its calls. Exactly one call is expected, so adding
    // another check of it inside a renderer breaks this test.
    auto cancelled = renderer->render(request(1, 40, 20), [&] {
      ++asked;
      return false;
    });
    EXPECT_EQ(asked, 1);
    ASSERT_FALSE(cancelled.ok());
    EXPECT_EQ(cancelled.error(), "NATIVE_READER_CANCELLED");
    // The same request on the same open document must now succeed, which shows that the cancelled
    // render left it usable.
    EXPECT_TRUE(renderer->render(request(1, 40, 20), kWanted).ok());
  }
}

TEST_F(Renderers, DocumentsTheyCannotOpen) {
  const fs::path junk = pdf("junk.pdf", "this is not a PDF file at all\n");
  const fs::path locked = dir_.path() / "locked.pdf";
  const fs::path plain = pdf("plain.pdf", make_pdf({boxes_page()}));
  // Encrypts a good PDF with a user password, which neither renderer is given. The shell runs this
  // line, hence the quotes around the paths.
  const std::string command = "/usr/bin/qpdf --encrypt user owner 256 -- '" + plain.string() + "' '" +
                              locked.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  // PDFium names the failed handle; the fallback reports any library failure as unavailable.
  PdfiumRenderer pdfium(*library_);
  EXPECT_EQ(pdfium.open(junk), "PDFIUM_HANDLE");
  EXPECT_EQ(pdfium.open(locked), "PDFIUM_HANDLE");
  FallbackRenderer fallback;
  EXPECT_EQ(fallback.open(junk), "NATIVE_READER_UNAVAILABLE");
  EXPECT_EQ(fallback.open(locked), "NATIVE_READER_UNAVAILABLE");
}

TEST_F(Renderers, PageSizesInEachRenderersUnit) {
  // Page 1 is the turned one, so 100 x 200 can only be page 1 measured after its rotation; page 2,
  // or page 1 unturned, would give 200 x 100. The fallback's figures are the same lengths times 96
  // / 72, about 133.3 x 266.7.
  const fs::path path = pdf("sizes.pdf", make_pdf({boxes_page(90), boxes_page()}));
  auto opened = pdfium_open_document(*library_, path, fs::file_size(path), std::nullopt);
  ASSERT_TRUE(opened.ok());
  EXPECT_EQ(library_->get_page_count(opened.value()->handle()), 2);
  auto size = pdfium_page_size(*library_, *opened.value());
  ASSERT_TRUE(size.ok());
  EXPECT_DOUBLE_EQ(size.value().first, 100.0);  // points, the turned page 1
  EXPECT_DOUBLE_EQ(size.value().second, 200.0);

  auto fallback = fallback_open_document(path);
  ASSERT_TRUE(fallback.ok());
  EXPECT_EQ(fallback.value().pages, 2u);
  EXPECT_DOUBLE_EQ(fallback.value().width, 100.0 * 96 / 72);  // 1/96 inch
  EXPECT_DOUBLE_EQ(fallback.value().height, 200.0 * 96 / 72);
}

TEST_F(Renderers, PdfiumDrawsThePageWithoutItsAnnotations) {
  FixturePage page = boxes_page();
  // The bar covers x 80..120 and y 10..90 pt. At 1 px/pt its middle is pixel (100, 50), which is
  // white on the page itself.
  page.annotation = "0 1 0 rg 80 10 40 80 re f";  // a green bar between the squares
  const fs::path path = pdf("annotated.pdf", make_pdf({page}));
  PdfiumRenderer pdfium(*library_);
  ASSERT_EQ(pdfium.open(path), "");
  auto png = pdfium.render(request(1, 200, 100), kWanted, {});
  ASSERT_TRUE(png.ok()) << png.error();
  Image image = decode_png(png.value());
  EXPECT_TRUE(near(image.at(100, 50), 255, 255, 255));  // no green
  EXPECT_TRUE(near(image.at(40, 40), 255, 0, 0));
  // The annotation is there: the fallback, which stands in for the platform classes, draws it.
  FallbackRenderer fallback;
  ASSERT_EQ(fallback.open(path), "");
  EXPECT_TRUE(near(decode_png(fallback.render(request(1, 200, 100), kWanted, {}).value()).at(100, 50), 0, 255, 0));
}

TEST_F(Renderers, PdfiumKeepsOnePageLoaded) {
  std::vector<FixturePage> pages(6, boxes_page());
  const fs::path path = pdf("six.pdf", make_pdf(pages));
  auto opened = pdfium_open_document(*library_, path, fs::file_size(path), std::nullopt);
  ASSERT_TRUE(opened.ok());
  PdfiumDocument& doc = *opened.value();
  ASSERT_TRUE(pdfium_page_size(*library_, doc).ok());
  // Taken after the size query, so a page loaded for measuring is not counted below.
  const std::uint64_t start = doc.page_loads();
  ASSERT_TRUE(pdfium_render_page(*library_, doc, request(5, 10, 10), {}, kWanted).ok());
  ASSERT_TRUE(pdfium_render_page(*library_, doc, request(5, 20, 10), {}, kWanted).ok());
  // The second render of page 5 has another size but reuses the loaded page, so the two cost one
  // load.
  EXPECT_EQ(doc.page_loads() - start, 1u);
  ASSERT_TRUE(pdfium_render_page(*library_, doc, request(6, 10, 10), {}, kWanted).ok());
  ASSERT_TRUE(pdfium_render_page(*library_, doc, request(5, 10, 10), {}, kWanted).ok());
  // Page 6 takes the place of page 5, and going back loads page 5 again: 1 + 1 + 1 = 3. Keeping
  // two pages would give 2.
  EXPECT_EQ(doc.page_loads() - start, 3u);
}

// The limit applies to the size the whole page would have at the crop's scale, image side divided
// by crop side, not to the image asked for. The tall case is 1001 / 0.001 = 1,001,000 pixels.
TEST_F(Renderers, PdfiumRefusesAFullPageBeyondAMillionPixels) {
  const fs::path path = pdf("boxes.pdf", make_pdf({boxes_page()}));
  auto opened = pdfium_open_document(*library_, path, fs::file_size(path), std::nullopt);
  ASSERT_TRUE(opened.ok());
  const std::uint64_t loads = opened.value()->page_loads();
  // 8192 / 0.008 = 1,024,000 pixels across.
  auto wide = pdfium_render_page(*library_, *opened.value(), request(1, 8192, 10, {0, 0, 0.008, 1}), {}, kWanted);
  EXPECT_EQ(wide.ok() ? "" : wide.error(), "PDFIUM_RENDER_LIMIT");
  auto tall = pdfium_render_page(*library_, *opened.value(), request(1, 10, 1001, {0, 0, 1, 0.001}), {}, kWanted);
  EXPECT_EQ(tall.ok() ? "" : tall.error(), "PDFIUM_RENDER_LIMIT");
  EXPECT_EQ(opened.value()->page_loads(), loads);  // refused before any page was loaded
  // Exactly a million pixels across is drawn.
  EXPECT_TRUE(pdfium_render_page(*library_, *opened.value(), request(1, 1000, 10, {0, 0, 0.001, 1}), {}, kWanted).ok());
}

TEST_F(Renderers, PdfiumReadsAtMost128MiBAndChecksLengthAndDigest) {
  const std::string bytes = make_pdf({boxes_page()});
  const fs::path path = pdf("digest.pdf", bytes);
  const std::uint64_t length = bytes.size();
  const std::string digest = sha256_hex(bytes);
  std::string upper = digest;
  // The cast matters because toupper is undefined for negative char values.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  struct Case {
    const char* what;
    std::uint64_t length;
    std::optional<std::string> digest;
    const char* answer;  // "" = opens
  };
  // The length stands for what a caller measured earlier. One byte either way counts as a changed
  // source, even with no digest to compare, and a digest has to match in lower case.
  const Case cases[] = {
      {"right digest", length, digest, ""},
      {"no digest", length, std::nullopt, ""},
      {"upper-case digest", length, upper, "NATIVE_READER_SOURCE_CHANGED"},
      {"empty digest", length, std::string(), "NATIVE_READER_SOURCE_CHANGED"},
      {"digest of other bytes", length, sha256_hex(bytes + " "), "NATIVE_READER_SOURCE_CHANGED"},
      {"file grew since its length was read", length - 1, std::nullopt, "NATIVE_READER_SOURCE_CHANGED"},
      {"file shrank since its length was read", length + 1, std::nullopt, "NATIVE_READER_SOURCE_CHANGED"},
  };
  for (const Case& c : cases) {
    auto opened = pdfium_open_document(*library_, path, c.length, c.digest);
    EXPECT_EQ(opened.ok() ? "" : opened.error(), std::string(c.answer)) << c.what;
  }
  EXPECT_EQ(pdfium_open_document(*library_, dir_.path() / "missing.pdf", 10, std::nullopt).error(), "PDFIUM_SOURCE");

  // A sparse file of exactly 128 MiB is read whole (zeros are no PDF); a length one byte longer is
  // refused before anything is read (the small file here would otherwise answer a changed source).
  const fs::path big = dir_.path() / "big.pdf";
  int fd = ::open(big.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  // Extends the empty file to the limit without writing data, so the test needs hardly any disk
  // space.
  ASSERT_EQ(::ftruncate(fd, kPdfiumMaxSourceBytes), 0);
  ::close(fd);
  EXPECT_EQ(pdfium_open_document(*library_, big, kPdfiumMaxSourceBytes, std::nullopt).error(), "PDFIUM_HANDLE");
  EXPECT_EQ(pdfium_open_document(*library_, path, kPdfiumMaxSourceBytes + 1, std::nullopt).error(),
            "PDFIUM_SOURCE_LIMIT");
}

// Uses plain TEST, as each load here is meant to fail and needs no shared library from the
// fixture.
TEST(PdfiumLoading, ReportsThePathTheLoaderAndTheFirstMissingEntryPoint) {
  TempDir dir;
  auto relative = load_pdfium("pdfium/bin/libpdfium.so");
  EXPECT_EQ(relative.ok() ? "" : relative.error(), "PDFIUM_LIBRARY_PATH");

  const fs::path garbage = dir.path() / "libpdfium.so";
  write_file(garbage, "not a shared library");
  auto broken = load_pdfium(garbage);
  ASSERT_FALSE(broken.ok());
  // rfind with position 0 can match only at the start, so this asks whether the text begins with
  // the code.
  EXPECT_EQ(broken.error().rfind("PDFIUM_LIBRARY: ", 0), 0u) << broken.error();
  EXPECT_NE(broken.error().find(garbage.string()), std::string::npos) << "the loader's text names the file";

  auto absent = load_pdfium(dir.path() / "absent.so");
  // "PDFIUM_LIBRARY: " is 16 characters long; what follows is the loader's own text and is not
  // compared.
  EXPECT_EQ(absent.ok() ? "" : absent.error().substr(0, 16), "PDFIUM_LIBRARY: ");

  // The stub is a real shared library, so loading gets past the loader and fails only when the
  // entry points are looked up.
  auto stub = load_pdfium(ZARVO_TEST_STUB_LIBRARY);
  ASSERT_FALSE(stub.ok());
  EXPECT_EQ(stub.error().rfind("PDFIUM_SYMBOL: ", 0), 0u) << stub.error();
  EXPECT_NE(stub.error().find("FPDF_RenderPageBitmap"), std::string::npos) << stub.error();
}

}  // namespace
}  // namespace zarvo::native_reader
