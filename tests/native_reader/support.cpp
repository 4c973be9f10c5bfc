/*
 * Builds small PDFs in memory, turns rendered images into RGBA pixels, and runs reader commands
 * against a worker installed for one test. A test makes a ReaderFixture, which lays out a program
 * folder in a temporary directory and starts a worker on it, then stores make_pdf's bytes with
 * add_pdf and goes through open and render, both of which end in call. The command table, the
 * managed states and the app in call are shared by the whole process, while the folder and the
 * worker belong to one fixture. Image results are checked by decoding them and comparing pixels
 * with near.
 */
#include "tests/native_reader/support.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <png.h>
#include <stdlib.h>

#include <atomic>
#include <fstream>
#include <sstream>

#include "src/lib/command_table.h"
#include "src/lib/dispatcher.h"
#include "src/lib/managed_states.h"
#include "tests/support/recording_app.h"

namespace zarvo::native_reader::test {

// Object numbers are the index in objects plus one, so the two reserved slots become 1 and 2. For
// two pages of which the first has an annotation, the page is 3, its content 4, the annotation 5
// and its appearance 6, and the second page is 7; /Kids reads "3 0 R 7 0 R ".
std::string make_pdf(const std::vector<FixturePage>& pages) {
  // Objects: 1 catalog, 2 page tree, then per page the page, its content stream and, with an
  // annotation, the annotation and its appearance stream.
  std::vector<std::string> objects(2);
  std::string kids;
  for (const FixturePage& p : pages) {
    // Taken before anything is pushed for this page; the references to +1, +2 and +3 below rely on
    // the order of the push_back calls.
    const std::size_t page_number = objects.size() + 1;
    kids += std::to_string(page_number) + " 0 R ";
    std::ostringstream page;
    page << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " << p.width << " " << p.height << "]";
    if (p.rotate) page << " /Rotate " << p.rotate;
    page << " /Contents " << page_number + 1 << " 0 R /Resources << >>";
    if (!p.annotation.empty()) page << " /Annots [" << page_number + 2 << " 0 R]";
    page << " >>";
    objects.push_back(page.str());
    // /Length counts the content alone, not the newline written before endstream.
    objects.push_back("<< /Length " + std::to_string(p.content.size()) + " >>\nstream\n" + p.content +
                      "\nendstream");
    if (!p.annotation.empty()) {
      // A square annotation over the whole page whose appearance is the given drawing.
      std::ostringstream box;
      box << "0 0 " << p.width << " " << p.height;
      objects.push_back("<< /Type /Annot /Subtype /Square /Rect [" + box.str() + "] /F 4 /AP << /N " +
                        std::to_string(page_number + 3) + " 0 R >> >>");
      objects.push_back("<< /Type /XObject /Subtype /Form /BBox [" + box.str() + "] /Length " +
                        std::to_string(p.annotation.size()) + " >>\nstream\n" + p.annotation + "\nendstream");
    }
  }
  // The page tree can be written only now, when the loop has collected the page numbers for /Kids.
  objects[0] = "<< /Type /Catalog /Pages 2 0 R >>";
  objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>";
  // The comment of four bytes above 127 is the PDF convention for marking a file as binary.
  std::string out = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    // The offset is noted before the object is appended, so it points at the object's number, as
    // the xref table requires.
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = out.size();
  // Entry 0 heads the list of free objects, which is why the count and /Size are one more than the
  // number of objects.
  out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (std::size_t offset : offsets) {
    char line[32];
    // PDF xref entries are exactly 20 bytes, here 10 + 1 + 5 + 1 + 1 and then a space and a
    // newline; readers find an entry by multiplying.
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
    out += line;
  }
  out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return out;
}

FixturePage boxes_page(int rotate) {
  // PDF coordinates start at the bottom-left: y from the top t..b becomes 100-b..100-t.
  FixturePage page;
  page.rotate = rotate;
  // The red square spans y 40..80 from the bottom, so 20..60 from the top; the blue one spans
  // 20..60, so 40..80 from the top.
  page.content = "1 0 0 rg 20 40 40 40 re f 0 0 1 rg 140 20 40 40 re f";
  return page;
}

FixturePage numbered_page(int number) {
  FixturePage page;
  std::ostringstream content;
  // Page 3 gets 60 / 255, about 0.235, and so grey 60. Numbers above 12 would pass 1.0 and no
  // longer be distinct. The rectangle covers the default page size.
  content << number * 20 / 255.0 << " g 0 0 200 100 re f";
  page.content = content.str();
  return page;
}

void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // ASSERT_TRUE leaves just this function; the caller runs on with the failure recorded.
  ASSERT_TRUE(out.good()) << path;
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string sha256_hex(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &n, EVP_sha256(), nullptr);
  static const char* hex = "0123456789abcdef";
  std::string text;
  for (unsigned int i = 0; i < n; ++i) {
    text += hex[digest[i] >> 4];
    text += hex[digest[i] & 15];
  }
  return text;
}

std::array<int, 4> Image::at(std::uint32_t x, std::uint32_t y) const {
  // Widening y first keeps the product from wrapping at 32 bits. Pixel (3, 2) of a 200 wide image
  // starts at (2 * 200 + 3) * 4 = 1612. The caller keeps x and y inside the image.
  const std::uint8_t* p = rgba.data() + (std::size_t(y) * width + x) * 4;
  return {p[0], p[1], p[2], p[3]};
}

Image decode_png(const std::vector<std::uint8_t>& png) {
  Image image;
  // Depth and colour type come from the raw header because the conversion to RGBA below hides
  // them. The 8 byte signature, chunk length, chunk type, width and height take 24 bytes, so the
  // two fields are at 24 and 25.
  if (png.size() >= 26 && std::string(reinterpret_cast<const char*>(png.data()) + 1, 3) == "PNG") {
    image.bit_depth = png[24];
    image.color_type = png[25];
  }
  png_image reader{};
  reader.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&reader, png.data(), png.size())) {
    ADD_FAILURE() << "not a PNG image";
    return image;
  }
  reader.format = PNG_FORMAT_RGBA;
  image.width = reader.width;
  image.height = reader.height;
  image.rgba.resize(PNG_IMAGE_SIZE(reader));
  // A row stride of 0 means tightly packed rows, which is the layout at() computes with.
  if (!png_image_finish_read(&reader, nullptr, image.rgba.data(), 0, nullptr)) {
    ADD_FAILURE() << "PNG image does not decode: " << reader.message;
  }
  return image;
}

Image decode_jpeg(const std::vector<std::uint8_t>& jpeg) {
  Image image;
  if (jpeg.size() < 3 || jpeg[0] != 0xFF || jpeg[1] != 0xD8 || jpeg[2] != 0xFF) {
    ADD_FAILURE() << "not a JPEG image";
    return image;
  }
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("jpeg", nullptr);
  GError* error = nullptr;
  // Closing is tried only after a successful write, and it is the close that completes the
  // decoding.
  const bool read = loader && gdk_pixbuf_loader_write(loader, jpeg.data(), jpeg.size(), &error) &&
                    gdk_pixbuf_loader_close(loader, &error);
  // The pixbuf is borrowed from the loader, so its pixels are copied before the loader is released
  // below.
  GdkPixbuf* pixbuf = read ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  if (!pixbuf) {
    ADD_FAILURE() << "JPEG image does not decode: " << (error ? error->message : "no image");
  } else {
    image.width = static_cast<std::uint32_t>(gdk_pixbuf_get_width(pixbuf));
    image.height = static_cast<std::uint32_t>(gdk_pixbuf_get_height(pixbuf));
    image.bit_depth = gdk_pixbuf_get_bits_per_sample(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
    image.rgba.reserve(std::size_t{image.width} * image.height * 4);
    for (std::uint32_t y = 0; y < image.height; ++y) {
      for (std::uint32_t x = 0; x < image.width; ++x) {
        // Rows may be padded, so the row start comes from the stride and not from width *
        // channels.
        const guchar* p = pixels + std::size_t(y) * stride + std::size_t(x) * channels;
        image.rgba.insert(image.rgba.end(), {p[0], p[1], p[2], 255});
      }
    }
  }
  if (error) g_error_free(error);
  if (loader) g_object_unref(loader);
  return image;
}

// The tolerance does not cover alpha, which must be exactly 255. With a tolerance of 12, a red of
// 243 still passes for 255.
bool near(const std::array<int, 4>& pixel, int r, int g, int b, int tolerance) {
  return std::abs(pixel[0] - r) <= tolerance && std::abs(pixel[1] - g) <= tolerance &&
         std::abs(pixel[2] - b) <= tolerance && pixel[3] == 255;
}

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "zarvo-reader-test-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so pattern holds the real folder name afterwards.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

fs::path real_pdfium_library() { return ZARVO_TEST_PDFIUM_LIBRARY; }
fs::path render_helper_program() { return ZARVO_TEST_RENDER_HELPER; }
fs::path test_helper_program() { return ZARVO_TEST_FAULTY_HELPER; }

// The program_dir of the given config is overwritten. If the constructor throws, dir_ is already
// built and still removes its folder.
ReaderFixture::ReaderFixture(Library library, ReaderConfig config) {
  const fs::path program = dir_.path() / "program";
  fs::create_directories(program / "pdfium" / "bin");
  const fs::path target = program / kPdfiumLibraryFile;
  switch (library) {
    case Library::Real: fs::create_symlink(real_pdfium_library(), target); break;
    case Library::Absent: break;
    case Library::Garbage: write_file(target, "this is not a shared library\n"); break;
    case Library::WithoutRenderSymbol: fs::copy_file(ZARVO_TEST_STUB_LIBRARY, target); break;
  }
  config.program_dir = program;
  // The helper where the program looks for it by default: beside the program.
  if (config.helper_program.empty()) fs::create_symlink(render_helper_program(), program / kRenderHelperFile);
  worker_ = ReaderWorker::start(std::move(config));
  if (!worker_) throw std::runtime_error("the reader worker did not start");
  use_reader_worker(worker_);
}

ReaderFixture::~ReaderFixture() {
  // The worker is uninstalled before the fixture drops its own reference; dir_ is destroyed after
  // this body, so the program folder is still there during both steps.
  use_reader_worker(nullptr);
  worker_.reset();
}

fs::path ReaderFixture::add_pdf(const std::string& name, const std::string& bytes) {
  fs::path path = dir_.path() / name;
  write_file(path, bytes);
  return path;
}

// The statics are created on the first call and kept until the process ends, so command state
// carries over from one fixture to the next. The name must be a registered command, because the
// result of find is dereferenced directly.
CommandResult ReaderFixture::call(const std::string& name, const nlohmann::json& args) {
  static CommandTable* table = [] {
    auto* t = new CommandTable();
    register_native_reader_commands(*t);
    return t;
  }();
  static ManagedStates* states = new ManagedStates();
  static test_support::RecordingApp* app = new test_support::RecordingApp();
  CommandCall call;
  call.name = name;
  call.window = "main";
  call.args = args;
  return run_command(*table->find(name), call, *states, *app);
}

nlohmann::json ReaderFixture::open(const fs::path& path) {
  CommandResult result = call("open_native_reader", {{"path", path.string()}});
  if (result.is_error()) {
    // This failure does not stop the test, so the caller goes on with an empty object.
    ADD_FAILURE() << "open " << path << ": " << result.error;
    return nlohmann::json::object();
  }
  return nlohmann::json::parse(result.json_dump());
}

nlohmann::json render_args(const std::string& token, const std::string& request_id, std::uint32_t page,
                           std::uint32_t width, std::uint32_t height, std::array<double, 4> crop) {
  // The JSON library turns a list of pairs that begin with a string into an object, and the four
  // plain numbers of crop into an array.
  return {{"request",
           {{"token", token},
            {"requestId", request_id},
            {"page", page},
            {"width", width},
            {"height", height},
            {"crop", {crop[0], crop[1], crop[2], crop[3]}}}}};
}

CommandResult ReaderFixture::render(const std::string& token, std::uint32_t page, std::uint32_t width,
                                    std::uint32_t height, std::array<double, 4> crop, const std::string& request_id) {
  // Shared by all fixtures, like the states in call, so generated ids do not repeat between tests.
  // A given request_id is used as it is and does not advance the counter.
  static std::atomic<int> counter{0};
  std::string id = request_id.empty() ? "r" + std::to_string(++counter) : request_id;
  return call("render_native_reader", render_args(token, id, page, width, height, crop));
}

}  // namespace zarvo::native_reader::test
