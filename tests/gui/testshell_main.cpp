// The desktop program with a test page in place of the product page. Besides every command it
// answers two of its own:
//   zarvo_test_report {..}   appends the argument object as one JSON line to $ZARVO_TEST_REPORT;
//   zarvo_test_echo {bytes, as}  answers the bytes back raw (as "raw") or as a JSON byte array.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>

#include "src/app/run.h"

namespace {

std::mutex report_mu;

bool test_hook(zarvo::CommandCall& call, std::function<void(zarvo::CommandResult)>& respond) {
  if (call.name == "zarvo_test_report") {
    const char* path = std::getenv("ZARVO_TEST_REPORT");
    if (path && call.args) {
      std::lock_guard<std::mutex> lk(report_mu);
      std::ofstream out(path, std::ios::app);
      out << call.args->dump() << "\n";
    }
    respond(zarvo::CommandResult::ok(nullptr));
    return true;
  }
  if (call.name == "zarvo_test_echo") {
    zarvo::Args args(call);
    try {
      auto bytes = args.bytes("bytes");
      auto as = args.opt_text("as").value_or("raw");
      respond(as == "raw" ? zarvo::CommandResult::raw(std::move(bytes))
                          : zarvo::CommandResult::json_bytes(std::move(bytes)));
    } catch (const std::exception& e) {
      respond(zarvo::CommandResult::fail(e.what()));
    }
    return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) { return zarvo::run(argc, argv, zarvo::platform::kPageAssets, test_hook); }
