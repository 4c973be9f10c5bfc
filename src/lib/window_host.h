// The window operations the print window needs of the desktop shell. Every operation runs on the
// UI thread; callers on other threads post it there (AppHandle::run_on_ui_within). Operations that
// can fail answer an error text, empty on success.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace zarvo {

// Colour theme of a window: light, dark, or none set (follows the system).
enum class WindowTheme { Light, Dark, System };

// A window's outer frame in physical pixels and the scale factor of its monitor.
struct WindowFrame {
  double scale = 1;
  double x = 0, y = 0;
  double width = 0, height = 0;
};

// A second web view window on the page, built hidden.
struct ChildWindowSpec {
  std::string label;
  std::string page;  // path and query on the page's origin
  std::string title;
  WindowTheme theme = WindowTheme::System;
  std::filesystem::path profile_folder;  // its own web view profile
  // Inner size, minimum inner size and the position of the top-left corner, in logical units.
  double width = 0, height = 0;
  double min_width = 0, min_height = 0;
  double x = 0, y = 0;
  std::string owner;  // the window it stays above; it has no taskbar entry of its own
  // The window's events. A close request closes the window only when on_close_requested answers
  // true; on_destroyed runs once the window is gone, however it went.
  std::function<bool()> on_close_requested;
  std::function<void()> on_destroyed;
};

class WindowHost {
 public:
  virtual ~WindowHost() = default;

  virtual bool exists(const std::string& label) = 0;
  virtual std::string focus(const std::string& label) = 0;
  virtual std::optional<WindowFrame> frame(const std::string& label, std::string& error) = 0;
  // Builds the window hidden, sized to fit the work area of the monitor at its corner.
  virtual std::string create(const ChildWindowSpec& spec) = 0;
  // Sets the application's default icon on the window; false when there is none.
  virtual bool set_default_icon(const std::string& label) = 0;
  virtual std::string set_enabled(const std::string& label, bool enabled) = 0;
  virtual std::string show(const std::string& label) = 0;
  // Destroys the window at once (its on_destroyed runs).
  virtual void destroy(const std::string& label) = 0;
  // Asks the window to close the ordinary way, through its close-request handler, once the
  // current UI work is done.
  virtual std::string request_close(const std::string& label) = 0;
  // Makes the web view fill the window's inner area.
  virtual std::string align_viewport(const std::string& label) = 0;
  // The title bar and frame theme of the window.
  virtual std::string set_theme(const std::string& label, WindowTheme theme) = 0;
  // The web view's own settings for the theme (default context menus off, colour scheme).
  virtual std::string apply_webview_theme(const std::string& label, WindowTheme theme) = 0;
  // The toolkit window, to own a dialog; null when the window does not exist.
  virtual void* native_window(const std::string& label) = 0;
};

}  // namespace zarvo
