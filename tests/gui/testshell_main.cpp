// The desktop program for GUI tests: it records every command call of the page in
// $ZARVO_TEST_REPORT and answers commands of its own:
//   zarvo_test_report {..}   appends the argument object as one JSON line to $ZARVO_TEST_REPORT;
//   zarvo_test_echo {bytes, as}  answers the bytes back raw (as "raw") or as a JSON byte array;
//   zarvo_test_step {index}  answers line `index` of $ZARVO_TEST_STEPS as JSON, or null while the
//                            test has not written it yet (a test drives the page this way);
//   zarvo_test_replace_after_read {path, with}  the next read_pdf_path of `path` moves the file
//                            `with` over it once the command has opened the file, before the
//                            answer travels.
// With $ZARVO_TEST_SCRIPT naming a file, that script runs in the main window's page after the
// bridge and before the page's own scripts. With $ZARVO_TEST_PLAIN_WINDOW set, a window
// "test-plain" without the bridge shows "plain.html"; each title that page sets is reported as
// {"kind": "plain", "title": ...}.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/shell.h"
#include "src/app/run.h"

namespace {

std::mutex report_mu;
std::mutex replace_mu;
std::map<std::string, std::string> replace_after_read;  // path -> the file moved over it

void append_report(const std::string& line) {
  const char* path = std::getenv("ZARVO_TEST_REPORT");
  if (!path) return;
  std::lock_guard<std::mutex> lk(report_mu);
  std::ofstream out(path, std::ios::app);
  out << line << "\n";
}

nlohmann::json step_line(std::size_t index) {
  const char* path = std::getenv("ZARVO_TEST_STEPS");
  if (!path) return nullptr;
  std::ifstream in(path);
  std::string line;
  for (std::size_t i = 0; std::getline(in, line); ++i) {
    if (i == index) {
      // A line still being written does not parse yet: the page asks again.
      nlohmann::json step = nlohmann::json::parse(line, nullptr, false);
      return step.is_discarded() ? nlohmann::json(nullptr) : step;
    }
  }
  return nullptr;
}

bool test_hook(zarvo::CommandCall& call, std::function<void(zarvo::CommandResult)>& respond) {
  // Every call of the page is recorded, so tests can follow what the page asks of the back-end;
  // only a driven page's polls for its next step are not.
  if (call.name != "zarvo_test_step") {
    nlohmann::json seen = {{"kind", "call"}, {"name", call.name}};
    if (call.args) seen["args"] = *call.args;
    append_report(seen.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  }
  if (call.name == "zarvo_test_report") {
    if (call.args) append_report(call.args->dump());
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
  if (call.name == "zarvo_test_step") {
    zarvo::Args args(call);
    respond(zarvo::CommandResult::ok(step_line(args.number("index"))));
    return true;
  }
  if (call.name == "zarvo_test_replace_after_read") {
    zarvo::Args args(call);
    std::lock_guard<std::mutex> lk(replace_mu);
    replace_after_read[args.text("path")] = args.text("with");
    respond(zarvo::CommandResult::ok(nullptr));
    return true;
  }
  const nlohmann::json* args = call.args && call.args->is_object() ? &*call.args : nullptr;
  auto path_arg = args ? args->find("path") : nlohmann::json::const_iterator();
  if (call.name == "read_pdf_path" && args && path_arg != args->end() && path_arg->is_string()) {
    const std::string path = path_arg->get<std::string>();
    std::lock_guard<std::mutex> lk(replace_mu);
    auto it = replace_after_read.find(path);
    if (it != replace_after_read.end()) {
      const std::string with = it->second;
      replace_after_read.erase(it);
      // The command has opened (or read) the file when it answers; the answer travels after.
      respond = [inner = std::move(respond), path, with](zarvo::CommandResult result) {
        std::rename(with.c_str(), path.c_str());
        inner(std::move(result));
      };
    }
  }
  return false;
}

std::string test_script() {
  const char* path = std::getenv("ZARVO_TEST_SCRIPT");
  if (!path || !*path) return {};
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void open_plain_window(zarvo::platform::Shell& shell) {
  if (!std::getenv("ZARVO_TEST_PLAIN_WINDOW")) return;
  zarvo::platform::WindowSpec spec;
  spec.label = "test-plain";
  spec.title = "Plain window";
  spec.page = "plain.html";
  spec.bridge = false;
  std::string error;
  if (!shell.create_window(spec, error)) {
    append_report(nlohmann::json{{"kind", "plain"}, {"error", error}}.dump());
    return;
  }
  GtkWidget* view = gtk_bin_get_child(GTK_BIN(shell.gtk_window("test-plain")));
  g_signal_connect(view, "notify::title", G_CALLBACK(+[](WebKitWebView* v, GParamSpec*, gpointer) {
                     const char* title = webkit_web_view_get_title(v);
                     if (title && *title) append_report(nlohmann::json{{"kind", "plain"}, {"title", title}}.dump());
                   }),
                   nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  return zarvo::run(argc, argv, zarvo::platform::kPageAssets,
                    zarvo::TestSeams{test_hook, test_script(), open_plain_window});
}
