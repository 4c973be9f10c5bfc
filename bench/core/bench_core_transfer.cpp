// Transfer benchmark of the file commands through the real shell (run by hand under Xvfb, see
// run_transfer_bench.sh): a large PDF read with read_pdf_path and written back with
// save_pdf_path, against the bare carriage of the same bytes (bench commands with no work), and
// against cp + sync. Prints ratios and peak memory as multiples of the file size.
#include <dirent.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "lib/command_table.h"
#include "lib/dispatcher.h"
#include "lib/file_io.h"
#include "lib/task_pool.h"
#include "platform/shell.h"

// Writes a pseudo-random file with a PDF header to a temporary folder, then opens a shell window
// whose page calls back into the handler given to the shell. The handler answers the bench
// commands itself and passes other calls to the dispatcher, so both kinds arrive the same way and
// their times can be compared. The page sends its times with bench_report; the handler then takes
// medians, times cp and sync, compares the saved file with the bytes in memory and stops the
// shell.
extern char** environ;
namespace fs = std::filesystem;

namespace {

// Takes a copy, so sorting leaves the caller's order alone. With an even count it gives the upper
// of the two middle values: 4, 1, 3, 2 gives 3.
double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Wall time of one child process, its start included, or -1 when it cannot be started. The
// pointers in argv borrow from argv_s, which must stay unchanged until the spawn returns.
double run_ms(const std::vector<std::string>& argv_s) {
  std::vector<char*> argv;
  for (const auto& a : argv_s) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  auto t0 = std::chrono::steady_clock::now();
  pid_t pid;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status;
  ::waitpid(pid, &status, 0);
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// Peak resident memory (VmHWM) of this process's children that are web processes, in bytes.
std::uint64_t web_process_peak() {
  std::uint64_t peak = 0;
  const std::string me = std::to_string(::getpid());
  // Entries that are not processes have no readable status file, so their fields stay empty and
  // fail the parent test below.
  for (const auto& e : fs::directory_iterator("/proc")) {
    std::ifstream status(e.path() / "status");
    std::string line, name, ppid, hwm;
    while (std::getline(status, line)) {
      if (line.rfind("Name:", 0) == 0) name = line.substr(5);
      if (line.rfind("PPid:", 0) == 0) ppid = line.substr(5);
      if (line.rfind("VmHWM:", 0) == 0) hwm = line.substr(6);
    }
    ppid.erase(0, ppid.find_first_not_of(" \t"));
    // Linux cuts process names to 15 characters, so WebKitWebProcess appears as WebKitWebProces
    // and the full word would not match. With several children the largest peak counts, not their
    // sum; VmHWM is in KiB.
    if (ppid == me && name.find("WebProces") != std::string::npos && !hwm.empty())
      peak = std::max<std::uint64_t>(peak, std::stoull(hwm) * 1024);
  }
  return peak;
}

// Current resident memory of this process, in bytes.
double current_rss() {
  // The first two fields of statm are the total and resident sizes in pages: 25,000 resident pages
  // of 4,096 bytes make 102,400,000 bytes.
  std::ifstream statm("/proc/self/statm");
  double pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * static_cast<double>(::sysconf(_SC_PAGESIZE));
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t mb = 100;  // at least 1
  std::string mode = "both";  // "bare" or "commands": one side only, for the memory peak
  // Options come in pairs, so a last option without a value is ignored.
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::string(argv[i]) == "--only") mode = argv[i + 1];
    if (std::string(argv[i]) == "--size-mb") mb = std::max<std::size_t>(1, std::stoul(argv[i + 1]));
  }
  // Decimal megabytes: 100 gives 100,000,000 bytes. The minimum of 1 also leaves room for the
  // 9-byte header copied in below.
  const std::size_t size = mb * 1000 * 1000;

  char tmpl[] = "/var/tmp/zarvo-bench-XXXXXX";
  fs::path dir = ::mkdtemp(tmpl);
  fs::path src = dir / "large.pdf", out = dir / "saved.pdf";
  zarvo::Bytes content(size);
  // The fixed seed gives the same file content on each run of a given size.
  std::mt19937_64 rng(7);
  for (std::size_t i = 0; i < size; i += 8) {
    std::uint64_t r = rng();
    std::memcpy(content.data() + i, &r, std::min<std::size_t>(8, size - i));
  }
  std::memcpy(content.data(), "%PDF-1.7\n", 9);
  std::ofstream(src, std::ios::binary).write(reinterpret_cast<const char*>(content.data()), size);
  // The target starts as a 9-byte stub, so the comparison in the report can succeed only once the
  // full content has been saved over it.
  std::ofstream(out) << "%PDF-1.7\n";

  std::string error;
  if (!zarvo::platform::Shell::init_display(&argc, &argv, error)) {
    std::fprintf(stderr, "no display: %s\n", error.c_str());
    return 1;
  }
  zarvo::ManagedStates states;
  zarvo::CommandTable table;
  zarvo::register_core_commands(table);
  zarvo::TaskPool pool;
  // Both pointers are declared before the handler because it captures them by reference. The
  // dispatcher needs the shell, so it is built second, but still before the window exists and
  // calls can come from its page.
  std::unique_ptr<zarvo::platform::Shell> shell;
  std::unique_ptr<zarvo::Dispatcher> dispatcher;
  // Starts as a failure, so a page error or a run that ends without a report does not exit with 0.
  int exit_code = 1;
  double baseline_rss = 0;  // before the first transfer
  shell = std::make_unique<zarvo::platform::Shell>(
      zarvo::platform::kPageAssets, [&](zarvo::CommandCall call, std::function<void(zarvo::CommandResult)> respond) {
        if (std::getenv("ZARVO_BENCH_TRACE")) std::fprintf(stderr, "call %s\n", call.name.c_str());
        using zarvo::CommandResult;
        if (call.name == "bench_source") {
          // The buffer with the file content is already in memory here, so the baseline includes
          // it and the "above" figure in the report leaves it out.
          baseline_rss = current_rss();
          respond(CommandResult::ok({{"path", src.string()}, {"out", out.string()}, {"mode", mode}}));
          return true;
        }
        if (call.name == "bench_down") {  // the carriage alone: the same bytes, no file work
          respond(CommandResult::raw(content));
          return true;
        }
        if (call.name == "bench_up") {
          zarvo::Args args(call);
          zarvo::Bytes b = args.bytes("bytes");
          respond(CommandResult::ok(b.size()));
          return true;
        }
        if (call.name == "bench_report") {
          const zarvo::Json& r = *call.args;
          // The reply goes out before the slow part, so the page does not wait for cp, sync and
          // the comparison.
          respond(CommandResult::ok(nullptr));
          if (r.contains("error")) {
            std::printf("page failed: %s\n", r["error"].dump().c_str());
          } else {
            auto ms = [&](const char* k) { return median(r["times"][k].get<std::vector<double>>()); };
            double down = ms("bareDown"), read = ms("readPdfPath"), up = ms("bareUp"), save = ms("savePdfPath");
            std::printf("mode: %s\n", mode.c_str());
            double cp = run_ms({"cp", src.string(), (dir / "copy.pdf").string()}) + run_ms({"sync"});
            struct rusage ru;
            ::getrusage(RUSAGE_SELF, &ru);
            const double shell_peak = static_cast<double>(ru.ru_maxrss) * 1024;
            // Must be read before the shell is told to exit, since /proc lists a child only while
            // it exists.
            const double web_peak = static_cast<double>(web_process_peak());
            const double f = static_cast<double>(size);
            // Comes after getrusage on purpose: loading a second copy of the file here would
            // otherwise raise the reported back-end peak.
            bool same = zarvo::read_regular_file(out.string(), size + 1).bytes == content;
            std::printf("file: %zu MB (%s after the round trip)\n", mb, same ? "identical" : "DIFFERENT");
            std::printf("bare carriage down %.0f ms, up %.0f ms\n", down, up);
            std::printf("read_pdf_path %.0f ms (%.2fx bare), save_pdf_path %.0f ms (%.2fx bare)\n", read, read / down,
                        save, save / up);
            std::printf("round trip %.0f ms: %.2fx bare carriage, %.2fx cp + sync (%.0f ms)\n", read + save,
                        (read + save) / (down + up), (read + save) / cp, cp);
            // For a 100 MB file, a peak of 350 MB and a baseline of 150 MB print as 3.50x and
            // 2.00x above.
            std::printf("peak RSS: back-end %.2fx file (%.2fx above its %.0f MB before the transfers), web process %.2fx file\n",
                        shell_peak / f, (shell_peak - baseline_rss) / f, baseline_rss / 1e6, web_peak / f);
            // In "bare" mode the file commands are not measured, so the stub is expected to differ
            // and does not count as a failure.
            exit_code = (same || mode == "bare") ? 0 : 1;
          }
          shell->exit(exit_code);
          return true;
        }
        return dispatcher->invoke(std::move(call), std::move(respond));
      });
  dispatcher = std::make_unique<zarvo::Dispatcher>(table, states, *shell, pool);
  zarvo::platform::WindowSpec spec;
  spec.label = "main";
  spec.title = "Zarvo PDF bench";
  spec.width = 640;
  spec.height = 480;
  if (!shell->create_window(spec, error)) {
    std::fprintf(stderr, "no window: %s\n", error.c_str());
    return 1;
  }
  shell->run();
  std::error_code ec;
  // The error_code overload keeps a failed cleanup from throwing and hiding the result.
  fs::remove_all(dir, ec);
  // _Exit skips destructors and does not flush stdio, so the report must be flushed first or it
  // could be lost when output goes to a pipe.
  std::fflush(nullptr);
  std::_Exit(exit_code);
}
