// Opens every PDF of a folder with the native reader and renders page 1, with one renderer:
//   native_reader_corpus_sweep pdfium|fallback FOLDER HELPER PDFIUM_LIBRARY WAIT_SECONDS
// Prints one line per file ("rendered NAME" or "refused CODE NAME") and a last line
// "COUNTS files=N rendered=R refused=F".
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <vector>

#include <nlohmann/json.hpp>

#include "src/native_reader/commands/reader_jobs.h"

namespace fs = std::filesystem;
using namespace zarvo::native_reader;

namespace {

// Width and height from a PNG's header.
bool png_size(const std::vector<std::uint8_t>& png, std::uint32_t& width, std::uint32_t& height) {
  static const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (png.size() < 24 || !std::equal(signature, signature + 8, png.begin())) return false;
  auto be32 = [&](std::size_t at) {
    return std::uint32_t{png[at]} << 24 | std::uint32_t{png[at + 1]} << 16 | std::uint32_t{png[at + 2]} << 8 |
           png[at + 3];
  };
  width = be32(16);
  height = be32(20);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::cerr << "usage: native_reader_corpus_sweep pdfium|fallback FOLDER HELPER PDFIUM_LIBRARY WAIT_SECONDS\n";
    return 2;
  }
  const std::string renderer = argv[1];
  const fs::path folder = argv[2];
  char program_template[] = "/tmp/zarvo-reader-sweep-XXXXXX";
  if (!mkdtemp(program_template)) return 2;
  const fs::path program = program_template;
  fs::create_directories(program / "pdfium" / "bin");
  if (renderer == "pdfium") fs::create_symlink(argv[4], program / kPdfiumLibraryFile);

  ReaderConfig config;
  config.program_dir = program;
  config.helper_program = argv[3];
  // The helper is ended before the requester gives up, so a file that stalls a renderer answers
  // NATIVE_READER_UNAVAILABLE and a TIMEOUT means the worker itself hung.
  config.wait_limit = std::chrono::seconds(std::atoi(argv[5]));
  config.helper_call_limit = config.wait_limit * 3 / 4;
  use_reader_worker(ReaderWorker::start(config));

  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() == ".pdf") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  int rendered = 0, refused = 0, request = 0;
  for (const fs::path& file : files) {
    const std::string name = file.filename().string();
    OpenReply opened = open_native_reader_job(file.string(), std::nullopt);
    if (!opened.ok()) {
      std::cout << "refused " << opened.error() << " " << name << std::endl;
      ++refused;
      continue;
    }
    Render r;
    r.token = opened.value().token;
    r.request_id = "sweep-" + std::to_string(++request);
    r.page = 1;
    r.width = 300;
    const double ratio = opened.value().height / opened.value().width;
    r.height = static_cast<std::uint32_t>(std::clamp(std::lround(300 * ratio), 1L, 8192L));
    r.crop = {0, 0, 1, 1};
    RenderReply image = render_native_reader_job(r);
    send_reader_close(r.token);
    std::uint32_t w = 0, h = 0;
    if (!image.ok()) {
      std::cout << "refused " << image.error() << " " << name << std::endl;
      ++refused;
    } else if (!png_size(image.value(), w, h) || w != r.width || h != r.height) {
      std::cout << "refused BAD_IMAGE " << name << std::endl;
      ++refused;
    } else {
      std::cout << "rendered " << name << std::endl;
      ++rendered;
    }
  }
  use_reader_worker(nullptr);
  fs::remove_all(program);
  std::cout << "COUNTS files=" << files.size() << " rendered=" << rendered << " refused=" << refused << std::endl;
  return 0;
}
