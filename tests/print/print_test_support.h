// Shared fixtures of the print tests: command calls from a chosen window, an application double
// with a scripted window host, small PDFs made with cairo, and a recording print system and device
// with fault injection.
#pragma once

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "src/lib/command_table.h"
#include "src/lib/dispatcher.h"
#include "src/lib/managed_states.h"
#include "src/lib/window_host.h"
#include "src/native_print/print_device.h"
#include "src/native_print/print_system.h"
#include "tests/support/recording_app.h"

namespace zarvo::print_test {

// ---- PDFs ----------------------------------------------------------------------------------

struct FixturePage {
  double width_pt = 595.28, height_pt = 841.89;
  double r = 1, g = 1, b = 1;  // the page is filled with this colour
};
Bytes make_pdf(const std::vector<FixturePage>& pages);
// n A4 pages filled red, green, blue, red, …
Bytes make_colored_pdf(int n);

// ---- Windows -------------------------------------------------------------------------------

// Window operations of a scripted desktop: records every call in `log`; a label in `fail` makes
// that operation fail ("create", "show", "focus:main", …).
class FakeWindowHost : public WindowHost {
 public:
  struct Window {
    ChildWindowSpec spec;
    bool enabled = true;
    bool shown = false;
    std::optional<WindowTheme> theme;
  };
  std::map<std::string, Window> windows;
  std::vector<std::string> log;
  std::set<std::string> fail;
  WindowFrame main_frame{1, 0, 0, 1920, 1080};

  FakeWindowHost() { windows["main"].shown = true; }

  bool failing(const std::string& op) { return fail.count(op) > 0; }

  bool exists(const std::string& label) override { return windows.count(label) > 0; }
  std::string focus(const std::string& label) override {
    log.push_back("focus:" + label);
    if (failing("focus:" + label) || !exists(label)) return "focus failed";
    return {};
  }
  std::optional<WindowFrame> frame(const std::string& label, std::string& error) override {
    log.push_back("frame:" + label);
    if (failing("frame")) {
      error = "frame failed";
      return std::nullopt;
    }
    return main_frame;
  }
  std::string create(const ChildWindowSpec& spec) override {
    log.push_back("create:" + spec.label);
    if (failing("create")) return "create failed";
    windows[spec.label].spec = spec;
    windows[spec.label].theme = spec.theme;
    return {};
  }
  bool set_default_icon(const std::string& label) override {
    log.push_back("icon:" + label);
    return true;
  }
  std::string set_enabled(const std::string& label, bool enabled) override {
    log.push_back(std::string(enabled ? "enable:" : "disable:") + label);
    if (failing(std::string(enabled ? "enable:" : "disable:") + label)) return "enable failed";
    windows[label].enabled = enabled;
    return {};
  }
  std::string show(const std::string& label) override {
    log.push_back("show:" + label);
    if (failing("show")) return "show failed";
    windows[label].shown = true;
    return {};
  }
  void destroy(const std::string& label) override {
    log.push_back("destroy:" + label);
    auto it = windows.find(label);
    if (it == windows.end()) return;
    auto destroyed = it->second.spec.on_destroyed;
    windows.erase(it);
    if (destroyed) destroyed();
  }
  // The close request the title bar's button raises.
  std::string request_close(const std::string& label) override {
    log.push_back("close:" + label);
    auto it = windows.find(label);
    if (it == windows.end()) return "no window";
    if (!it->second.spec.on_close_requested || it->second.spec.on_close_requested()) destroy(label);
    return {};
  }
  std::string align_viewport(const std::string& label) override {
    log.push_back("align:" + label);
    return failing("align") ? "align failed" : "";
  }
  std::string set_theme(const std::string& label, WindowTheme theme) override {
    log.push_back("theme:" + label);
    if (failing("theme")) return "theme failed";
    windows[label].theme = theme;
    return {};
  }
  std::string apply_webview_theme(const std::string& label, WindowTheme) override {
    log.push_back("webview-theme:" + label);
    return failing("webview-theme") ? "webview theme failed" : "";
  }
  void* native_window(const std::string& label) override { return exists(label) ? this : nullptr; }
};

// The application double of the print tests. With `drop_ui_work`, work posted to the UI thread
// never runs, as when the UI thread hangs.
class TestApp : public test_support::RecordingApp {
 public:
  FakeWindowHost host;
  bool drop_ui_work = false;
  bool with_windows = true;
  // Called for every event; a test may act on progress (cancel after a sheet, for example).
  std::function<void(const Emitted&)> on_emit;

  void post_to_ui(std::function<void()> fn) override {
    if (!drop_ui_work) fn();
  }
  void emit_to(const std::string& window, const std::string& event, const nlohmann::json& payload) override {
    std::lock_guard<std::mutex> lk(mu);
    emitted.push_back({window, event, payload});
    if (on_emit) on_emit(emitted.back());
  }
  WindowHost* window_host() override { return with_windows ? &host : nullptr; }

  std::vector<nlohmann::json> progress() {
    std::lock_guard<std::mutex> lk(mu);
    std::vector<nlohmann::json> out;
    for (auto& e : emitted)
      if (e.event == "native-print-progress") out.push_back(e.payload);
    return out;
  }

 private:
  std::mutex mu;
};

// ---- Commands ------------------------------------------------------------------------------

// The print commands with the managed states; calls run their bodies directly.
struct Commands {
  CommandTable table;
  ManagedStates states;
  TestApp app;

  Commands();
  CommandResult call(const std::string& name, const std::string& window, Json args = Json::object());
  CommandResult upload(const std::string& window, Bytes body, std::map<std::string, std::string> headers);
  static Json json(const CommandResult& r);
};

// ---- Print system and device ---------------------------------------------------------------

// What a recording device saw, in order ("start_doc", "start_page", "clip 1 2 3 4",
// "stretch 1 2 3 4 w×h", "end_page", "end_doc", "abort_doc").
struct DeviceRecord {
  std::mutex mu;
  std::vector<std::string> calls;
  std::vector<std::vector<std::uint8_t>> images;  // the pixels of every stretch
  std::vector<const std::uint8_t*> image_addresses;
  bool deleted = false;
  void add(const std::string& c) {
    std::lock_guard<std::mutex> lk(mu);
    calls.push_back(c);
  }
  int count(const std::string& prefix) {
    std::lock_guard<std::mutex> lk(mu);
    int n = 0;
    for (auto& c : calls) n += c.rfind(prefix, 0) == 0;
    return n;
  }
};

struct DeviceScript {
  DeviceCaps caps{600, 600, 4960, 7016, 100, 100, 4760, 6816};
  std::string fail;        // operation that fails: "start_doc", "start_page", "save", "stretch", "end_page", "end_doc"
  int fail_after = 0;      // how many successful calls of that operation come first
  std::function<void(const std::string&)> on_call;  // runs at each call, before it answers
};

class RecordingDevice : public PrintDevice {
 public:
  RecordingDevice(std::shared_ptr<DeviceRecord> record, DeviceScript script)
      : record_(std::move(record)), script_(std::move(script)) {}
  ~RecordingDevice() override { record_->add("delete"); }

  DeviceCaps caps() override { return script_.caps; }
  int start_doc(const std::string& name) override { return step("start_doc " + name, "start_doc") ? 42 : 0; }
  int start_page() override { return step("start_page", "start_page") ? 1 : 0; }
  int save_state() override { return step("save", "save") ? 1 : 0; }
  void intersect_clip(const DeviceRect& r) override {
    record_->add("clip " + std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right) + " " +
                 std::to_string(r.bottom));
  }
  int stretch_image(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, const PageImage& image) override {
    {
      std::lock_guard<std::mutex> lk(record_->mu);
      record_->images.emplace_back(image.pixels, image.pixels + std::size_t(image.width) * image.height * 4);
      record_->image_addresses.push_back(image.pixels);
    }
    return step("stretch " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(w) + " " +
                    std::to_string(h) + " " + std::to_string(image.width) + "x" + std::to_string(image.height),
                "stretch")
               ? 1
               : 0;
  }
  void restore_state(int) override { record_->add("restore"); }
  int end_page() override { return step("end_page", "end_page") ? 1 : 0; }
  int end_doc() override { return step("end_doc", "end_doc") ? 1 : 0; }
  void abort_doc() override { record_->add("abort_doc"); }
  SystemError last_error() override { return {"Injected failure \n", 1234}; }

 private:
  bool step(const std::string& call, const std::string& op) {
    record_->add(call);
    if (script_.on_call) script_.on_call(op);
    if (script_.fail != op) return true;
    return counts_[op]++ >= script_.fail_after ? false : true;
  }
  std::shared_ptr<DeviceRecord> record_;
  DeviceScript script_;
  std::map<std::string, int> counts_;
};

// One A4/Letter printer "Fake" with two trays, colour and duplex; devices record into `record`.
class FakePrintSystem : public PrintSystem {
 public:
  std::shared_ptr<DeviceRecord> record = std::make_shared<DeviceRecord>();
  DeviceScript script;
  PrinterDescription description;
  std::vector<PrinterListing> printers{{"Fake", "ready"}};
  std::string default_printer = "Fake";
  int devices_opened = 0;
  // Blocks open_device until released (for jobs that must still be running).
  std::mutex gate_mu;
  std::condition_variable gate_cv;
  bool hold = false;

  FakePrintSystem();
  std::vector<PrinterListing> list_printers(std::string& default_name) override {
    default_name = default_printer;
    return printers;
  }
  PrinterDescription describe(const std::string& printer) override;
  std::unique_ptr<PrintDevice> open_device(const std::string&, const PrinterDescription&, const MediaDescription&,
                                           const DriverSettings&) override;
  void release() {
    {
      std::lock_guard<std::mutex> lk(gate_mu);
      hold = false;
    }
    gate_cv.notify_all();
  }
};

// Settings for the fake printer: A4, colour, one-sided, pages given.
Json settings_json(std::vector<int> pages, const std::string& printer = "Fake");

}  // namespace zarvo::print_test
