// Fixtures of the native reader tests: tiny PDFs written at test time, PNG decoding, temporary
// folders, and a worker installed for one test with the program folder it should see.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "src/lib/command.h"
#include "src/native_reader/worker/reader_worker.h"

namespace zarvo::native_reader::test {

namespace fs = std::filesystem;

// One page: its MediaBox size in points, its /Rotate, its content stream and, when not empty, the
// drawing of an annotation's appearance over the whole page.
struct FixturePage {
  double width = 200;
  double height = 100;
  int rotate = 0;
  std::string content;
  std::string annotation;
};

std::string make_pdf(const std::vector<FixturePage>& pages);

// The standard page: 200 x 100 pt, white, a red square over x 20..60, y 20..60 and a blue square
// over x 140..180, y 40..80 (points from the top-left corner).
FixturePage boxes_page(int rotate = 0);
// A page with a grey level that tells its number: page n is filled with grey n * 20.
FixturePage numbered_page(int number);

void write_file(const fs::path& path, const std::string& bytes);
std::string read_file(const fs::path& path);
std::string sha256_hex(const std::string& bytes);

struct Image {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int color_type = -1;  // as the PNG header says
  int bit_depth = 0;
  std::vector<std::uint8_t> rgba;
  // R, G, B, A of a pixel.
  std::array<int, 4> at(std::uint32_t x, std::uint32_t y) const;
};
// Decodes a PNG; fails the test when it is not one.
Image decode_png(const std::vector<std::uint8_t>& png);
// Decodes a JPEG with gdk-pixbuf (color_type is left -1, alpha is 255); fails the test when the
// bytes do not begin FF D8 FF or do not decode.
Image decode_jpeg(const std::vector<std::uint8_t>& jpeg);

// True when the pixel is within `tolerance` of the colour in each channel.
bool near(const std::array<int, 4>& pixel, int r, int g, int b, int tolerance = 12);

class TempDir {
 public:
  TempDir();
  ~TempDir();
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

enum class Library { Real, Absent, Garbage, WithoutRenderSymbol };

fs::path real_pdfium_library();
fs::path render_helper_program();
fs::path test_helper_program();  // crashes or stalls on files named "crash-open", "crash-render", "stall-render"

// A worker for one test, installed as the process's worker while the test runs.
class ReaderFixture {
 public:
  explicit ReaderFixture(Library library, ReaderConfig config = {});
  ~ReaderFixture();

  const fs::path& dir() const { return dir_.path(); }
  // Writes a fixture PDF into the temporary folder and answers its path.
  fs::path add_pdf(const std::string& name, const std::string& bytes);

  // Calls a command through its table entry, as the dispatcher does.
  CommandResult call(const std::string& name, const nlohmann::json& args);
  // open_native_reader; the test fails unless it succeeds. Answers the parsed answer.
  nlohmann::json open(const fs::path& path);
  // render_native_reader with a fresh requestId.
  CommandResult render(const std::string& token, std::uint32_t page, std::uint32_t width, std::uint32_t height,
                       std::array<double, 4> crop = {0, 0, 1, 1}, const std::string& request_id = "");

 private:
  TempDir dir_;
  std::shared_ptr<ReaderWorker> worker_;
};

nlohmann::json render_args(const std::string& token, const std::string& request_id, std::uint32_t page,
                           std::uint32_t width, std::uint32_t height, std::array<double, 4> crop);

}  // namespace zarvo::native_reader::test
