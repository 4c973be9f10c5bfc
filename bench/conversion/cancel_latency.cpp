// How long a cancelled conversion takes to answer once its flag is set: a real LibreOffice
// conversion against a plain process tree (a shell with a sleeping grandchild) as the reference
// measured in the same run. Run by hand through bench/conversion/run.sh [build-folder] [rounds].
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include "src/conversion/office/office_locator.h"
#include "src/conversion/office/office_to_pdf.h"
#include "src/conversion/process/run_tool.h"

using namespace zarvo;
using Clock = std::chrono::steady_clock;

namespace {

double ms_since(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// Sets the flag after `delay` and records when.
template <typename Work>
double cancel_latency(std::chrono::milliseconds delay, Work work) {
  auto flag = std::make_shared<std::atomic<bool>>(false);
  Clock::time_point set_at;
  std::thread canceller([&] {
    std::this_thread::sleep_for(delay);
    set_at = Clock::now();
    flag->store(true);
  });
  std::string message = work(flag);
  double latency = ms_since(set_at);
  canceller.join();
  if (message != "Conversion cancelled") std::printf("  unexpected answer: %s\n", message.c_str());
  return latency;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = argc > 1 ? std::atoi(argv[1]) : 3;
  auto launcher = locate_libreoffice();
  if (!launcher) {
    std::printf("no LibreOffice found\n");
    return 1;
  }
  const char* rtf = "{\\rtf1\\ansi Cancel benchmark document.\\par}";
  Bytes document(rtf, rtf + std::strlen(rtf));
  double reference = 0, office = 0;
  for (int i = 0; i < rounds; ++i) {
    reference += cancel_latency(std::chrono::milliseconds(300), [](const CancelFlag& flag) {
      ChildCommand tree;
      tree.program = "/bin/sh";
      tree.args = {"-c", "sleep 600 & sleep 600"};
      Status s = run_tool_with_deadline(tree, flag, std::chrono::seconds(60));
      return s.ok() ? std::string("finished") : s.message();
    });
    office += cancel_latency(std::chrono::milliseconds(1500), [&](const CancelFlag& flag) {
      Outcome<Bytes> r = convert_office_to_pdf(*launcher, "bench.doc", document, flag, std::nullopt);
      return r.ok() ? std::string("finished") : r.message();
    });
  }
  reference /= rounds;
  office /= rounds;
  std::printf("cancel to answer, mean of %d rounds\n", rounds);
  std::printf("  process tree (reference): %8.1f ms\n", reference);
  std::printf("  LibreOffice conversion:   %8.1f ms\n", office);
  std::printf("  ratio office/reference:   %8.2f\n", office / reference);
  std::printf("RATIO cancel_office_vs_process_tree %.2f\n", office / reference);
  return 0;
}
