// The print window's window operations on the GTK shell.
#pragma once

#include "src/lib/window_host.h"

namespace zarvo::platform {

class Shell;

// Every operation finds its window anew by label through the shell, and no widget is kept here, so
// a label whose window has closed is simply not found.
class GtkWindowHost final : public WindowHost {
 public:
  explicit GtkWindowHost(Shell& shell) : shell_(shell) {}

  bool exists(const std::string& label) override;
  // An empty string means success; otherwise the string is the failure text.
  std::string focus(const std::string& label) override;
  std::optional<WindowFrame> frame(const std::string& label, std::string& error) override;
  std::string create(const ChildWindowSpec& spec) override;
  bool set_default_icon(const std::string& label) override;
  std::string set_enabled(const std::string& label, bool enabled) override;
  std::string show(const std::string& label) override;
  void destroy(const std::string& label) override;
  std::string request_close(const std::string& label) override;
  std::string align_viewport(const std::string& label) override;
  std::string set_theme(const std::string& label, WindowTheme theme) override;
  std::string apply_webview_theme(const std::string& label, WindowTheme theme) override;
  void* native_window(const std::string& label) override;

 private:
  // The shell makes and owns this host, so the reference stays valid for the host's whole life.
  Shell& shell_;
};

}  // namespace zarvo::platform
