// What command bodies and callbacks may ask of the running application. The desktop shell
// implements it; tests use a recording double.
#pragma once

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

namespace zarvo {

class WindowHost;  // window operations of the print window; see window_host.h

class AppHandle {
 public:
  virtual ~AppHandle() = default;

  // Events: to every window, or to the window with the given label.
  virtual void emit_all(const std::string& event, const nlohmann::json& payload) = 0;
  virtual void emit_to(const std::string& window, const std::string& event, const nlohmann::json& payload) = 0;

  // Runs fn on the UI thread and waits for it. Called on the UI thread it runs fn at once.
  virtual void run_on_ui_sync(const std::function<void()>& fn) = 0;
  // Queues fn for the UI thread and returns at once.
  virtual void post_to_ui(std::function<void()> fn) = 0;

  // Asks the event loop to end; the process then exits with this code.
  virtual void exit(int code) = 0;

  // Window requests; each answers false when the window does not exist or the request failed.
  virtual bool window_exists(const std::string& label) = 0;
  virtual bool focus_window(const std::string& label) = 0;
  virtual bool restore_show_focus_window(const std::string& label) = 0;

  // The windows of the desktop shell for the print window's commands; null where there are none.
  // Its operations run on the UI thread only.
  virtual WindowHost* window_host() { return nullptr; }
};

}  // namespace zarvo
