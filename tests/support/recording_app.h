// The application double of every back-end test: runs UI-thread work at once and records events
// and window requests.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "src/lib/app_handle.h"

namespace zarvo::test_support {

class RecordingApp : public AppHandle {
 public:
  struct Emitted {
    std::string window;  // empty for every window
    std::string event;
    nlohmann::json payload;
  };
  std::vector<Emitted> emitted;
  std::vector<std::string> requests;  // "focus:label", "restore:label"
  std::set<std::string> windows{"main"};
  int exit_code = -1;
  int ui_calls = 0;  // closures run through run_on_ui_sync

  void emit_all(const std::string& event, const nlohmann::json& payload) override {
    emitted.push_back({"", event, payload});
  }
  void emit_to(const std::string& window, const std::string& event, const nlohmann::json& payload) override {
    emitted.push_back({window, event, payload});
  }
  void run_on_ui_sync(const std::function<void()>& fn) override {
    ++ui_calls;
    fn();
  }
  void post_to_ui(std::function<void()> fn) override { fn(); }
  void exit(int code) override { exit_code = code; }
  bool window_exists(const std::string& label) override { return windows.count(label) > 0; }
  bool focus_window(const std::string& label) override {
    requests.push_back("focus:" + label);
    return windows.count(label) > 0;
  }
  bool restore_show_focus_window(const std::string& label) override {
    requests.push_back("restore:" + label);
    return windows.count(label) > 0;
  }
};

}  // namespace zarvo::test_support
