// Times crops of page 1 of a text-heavy and an image-heavy PDF at 150 and 300 dpi, drawn through
// the render_native_reader command (with PDFium, then with the fallback renderer), against
// pdftoppm drawing the same crop at the same resolution into PNG, in the same run.
//   bench_native_reader CORPUS_FOLDER PDFIUM_LIBRARY RENDER_HELPER [REPETITIONS]
// Each of our timings is one render that misses the cache, on a session opened just before (the
// page is loaded by that render, as pdftoppm loads it). pdftoppm's time includes its start and
// reading the file, which an open session has done already: the table also lists our open plus
// render ("total") for that comparison, and pdftoppm writing uncompressed PPM ("ppm") to show
// what its PNG encoding costs. Ends with
//   RATIO pdfium_vs_pdftoppm <median over the crops of our median / pdftoppm's median>
//   RATIO fallback_vs_pdftoppm <the same for the fallback renderer>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "src/lib/command_table.h"
#include "src/lib/dispatcher.h"
#include "src/lib/managed_states.h"
#include "src/native_reader/commands/reader_commands.h"
#include "src/native_reader/worker/reader_worker.h"
#include "tests/support/recording_app.h"

extern char** environ;

namespace fs = std::filesystem;
using namespace zarvo;
using Clock = std::chrono::steady_clock;

namespace {

struct Document {
  std::string kind;
  fs::path path;
};

struct Crop {
  double x, y, w, h;  // fractions of the page
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

class Commands {
 public:
  Commands() { register_native_reader_commands(table_); }
  CommandResult call(const std::string& name, const nlohmann::json& args) {
    CommandCall call;
    call.name = name;
    call.window = "main";
    call.args = args;
    return run_command(*table_.find(name), call, states_, app_);
  }

 private:
  CommandTable table_;
  ManagedStates states_;
  test_support::RecordingApp app_;
};

// Width and height from a PNG's header; 0 x 0 when it is not one.
std::pair<std::uint32_t, std::uint32_t> png_size(const std::string& png) {
  if (png.size() < 24 || png.compare(1, 3, "PNG") != 0) return {0, 0};
  auto be32 = [&](std::size_t at) {
    return std::uint32_t(std::uint8_t(png[at])) << 24 | std::uint32_t(std::uint8_t(png[at + 1])) << 16 |
           std::uint32_t(std::uint8_t(png[at + 2])) << 8 | std::uint8_t(png[at + 3]);
  };
  return {be32(16), be32(20)};
}

// Wall time of one pdftoppm run; the PNG (or PPM) it wrote is left in `out`.png (.ppm).
double time_pdftoppm(const fs::path& pdf, int dpi, long x, long y, long w, long h, const fs::path& out, bool png) {
  std::vector<std::string> args = {"pdftoppm", "-f", "1", "-l", "1", "-r", std::to_string(dpi), "-x",
                                   std::to_string(x), "-y", std::to_string(y), "-W", std::to_string(w), "-H",
                                   std::to_string(h), "-singlefile", pdf.string(), out.string()};
  if (png) args.insert(args.begin() + 1, "-png");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", 0x1 /* O_WRONLY */, 0);
  const auto start = Clock::now();
  pid_t pid;
  if (posix_spawnp(&pid, "pdftoppm", &actions, nullptr, argv.data(), environ) != 0) {
    std::cerr << "cannot start pdftoppm\n";
    std::exit(2);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  posix_spawn_file_actions_destroy(&actions);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::cerr << "pdftoppm failed on " << pdf << "\n";
    std::exit(2);
  }
  return seconds;
}

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::cerr << "usage: bench_native_reader CORPUS_FOLDER PDFIUM_LIBRARY RENDER_HELPER [REPETITIONS]\n";
    return 2;
  }
  const fs::path corpus = argv[1];
  const int repetitions = argc > 4 ? std::max(1, std::atoi(argv[4])) : 7;
  const std::vector<Document> documents = {{"text", corpus / "bug886717.pdf"}, {"image", corpus / "issue5549.pdf"}};
  const Crop crop = {0.25, 0.25, 0.5, 0.5};  // the middle quarter of the page
  const int resolutions[] = {150, 300};

  char scratch_template[] = "/tmp/zarvo-reader-bench-XXXXXX";
  if (!mkdtemp(scratch_template)) return 2;
  const fs::path scratch = scratch_template;
  const fs::path with_pdfium = scratch / "with-pdfium";
  const fs::path without = scratch / "without-pdfium";
  fs::create_directories(with_pdfium / "pdfium" / "bin");
  fs::create_directories(without);
  fs::create_symlink(fs::absolute(argv[2]), with_pdfium / native_reader::kPdfiumLibraryFile);

  Commands commands;
  std::vector<double> pdfium_ratios, fallback_ratios;
  std::printf("%-6s %4s %11s %12s %8s %10s %12s %12s %14s %9s %11s\n", "file", "dpi", "pixels", "pdftoppm_ms",
              "ppm_ms", "pdfium_ms", "fallback_ms", "pdfium_total", "fallback_total", "pdfium_x", "fallback_x");
  for (const Document& doc : documents) {
    for (int dpi : resolutions) {
      // The crop in pixels of the page at this resolution, as pdftoppm takes it.
      double page_w = 0, page_h = 0;
      std::vector<double> ours[2], totals[2];
      std::uint32_t width = 0, height = 0;
      long x = 0, y = 0;
      for (int renderer = 0; renderer < 2; ++renderer) {
        native_reader::ReaderConfig config;
        config.program_dir = renderer == 0 ? with_pdfium : without;
        config.helper_program = argv[3];
        native_reader::use_reader_worker(native_reader::ReaderWorker::start(config));
        for (int rep = 0; rep <= repetitions; ++rep) {
          const auto open_start = Clock::now();
          CommandResult opened = commands.call("open_native_reader", {{"path", doc.path.string()}});
          const double open_seconds = std::chrono::duration<double>(Clock::now() - open_start).count();
          if (opened.is_error()) {
            std::cerr << doc.path << ": " << opened.error << "\n";
            return 2;
          }
          nlohmann::json session = nlohmann::json::parse(opened.json_dump());
          // Points from either renderer's unit.
          const double unit = session["renderer"] == "pdfium" ? 1.0 : 72.0 / 96.0;
          page_w = session["width"].get<double>() * unit;
          page_h = session["height"].get<double>() * unit;
          const double full_w = page_w * dpi / 72.0, full_h = page_h * dpi / 72.0;
          x = std::lround(crop.x * full_w);
          y = std::lround(crop.y * full_h);
          width = static_cast<std::uint32_t>(std::lround(crop.w * full_w));
          height = static_cast<std::uint32_t>(std::lround(crop.h * full_h));
          nlohmann::json request = {{"token", session["token"]},
                                    {"requestId", "bench-" + std::to_string(rep)},
                                    {"page", 1},
                                    {"width", width},
                                    {"height", height},
                                    {"crop", {x / full_w, y / full_h, width / full_w, height / full_h}}};
          const auto start = Clock::now();
          CommandResult image = commands.call("render_native_reader", {{"request", request}});
          const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
          commands.call("close_native_reader", {{"token", session["token"]}});
          if (image.is_error()) {
            std::cerr << doc.path << ": " << image.error << "\n";
            return 2;
          }
          auto size = png_size(std::string(image.bytes.begin(), image.bytes.end()));
          if (size.first != width || size.second != height) {
            std::cerr << "our image is " << size.first << " x " << size.second << "\n";
            return 2;
          }
          if (rep > 0) {  // the first run warms the helper up
            ours[renderer].push_back(seconds);
            totals[renderer].push_back(open_seconds + seconds);
          }
        }
        native_reader::use_reader_worker(nullptr);
      }
      std::vector<double> reference, uncompressed;
      for (int rep = 0; rep <= repetitions; ++rep) {
        const double seconds = time_pdftoppm(doc.path, dpi, x, y, width, height, scratch / "out", true);
        auto size = png_size(read_all(scratch / "out.png"));
        if (size.first != width || size.second != height) {
          std::cerr << "pdftoppm's image is " << size.first << " x " << size.second << "\n";
          return 2;
        }
        const double ppm_seconds = time_pdftoppm(doc.path, dpi, x, y, width, height, scratch / "out", false);
        if (rep > 0) {
          reference.push_back(seconds);
          uncompressed.push_back(ppm_seconds);
        }
      }
      const double ref = median(reference), pdfium = median(ours[0]), fallback = median(ours[1]);
      pdfium_ratios.push_back(pdfium / ref);
      fallback_ratios.push_back(fallback / ref);
      std::printf("%-6s %4d %5ux%-5u %12.1f %8.1f %10.1f %12.1f %12.1f %14.1f %9.3f %11.3f\n", doc.kind.c_str(),
                  dpi, width, height, ref * 1000, median(uncompressed) * 1000, pdfium * 1000, fallback * 1000,
                  median(totals[0]) * 1000,
                  median(totals[1]) * 1000, pdfium / ref, fallback / ref);
    }
  }
  fs::remove_all(scratch);
  std::printf("RATIO pdfium_vs_pdftoppm %.3f\n", median(pdfium_ratios));
  std::printf("RATIO fallback_vs_pdftoppm %.3f\n", median(fallback_ratios));
  return 0;
}
