/*
 * Asks GIO for the desktop's default PDF application, finds the running program through /proc, and
 * starts a settings tool for default applications. The three functions share no state and can be
 * called in any order.
 */
#include "src/platform/default_app.h"

#include <gio/gio.h>
#include <unistd.h>

#include <climits>
#include <vector>

namespace zarvo::platform {

std::optional<PdfHandler> default_pdf_handler() {
  GAppInfo* info = g_app_info_get_default_for_type("application/pdf", FALSE);
  if (!info) return std::nullopt;
  PdfHandler h;
  if (const char* id = g_app_info_get_id(info)) h.desktop_id = id;
  if (const char* name = g_app_info_get_name(info)) h.name = name;
  const char* exe = g_app_info_get_executable(info);
  if (exe && *exe) {
    // An absolute path is kept as it is and a bare name is looked up on PATH. A name that PATH
    // doesn't hold is stored unresolved, so a set executable need not be an existing file.
    if (exe[0] == '/') {
      h.executable = exe;
    } else if (gchar* found = g_find_program_in_path(exe)) {
      h.executable = found;
      g_free(found);
    } else {
      h.executable = exe;
    }
  }
  g_object_unref(info);
  return h;
}

std::filesystem::path running_executable() {
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  // readlink writes no terminating NUL, so the string is built from the returned length.
  return std::string(buf, static_cast<std::size_t>(n));
}

bool open_default_apps_settings() {
  // The settings tools of the common desktops, with the arguments that open their page for
  // default applications.
  static const std::vector<std::vector<const char*>> kTools = {
      {"gnome-control-center", "default-apps"},
      {"systemsettings", "kcm_componentchooser"},
      {"kcmshell5", "componentchooser"},
      {"xfce4-mime-settings"},
  };
  for (const auto& tool : kTools) {
    gchar* program = g_find_program_in_path(tool[0]);
    if (!program) continue;
    std::vector<gchar*> argv;
    // The resolved path goes in as argv[0], because g_spawn_async doesn't search PATH without a
    // flag. It must stay allocated until the spawn returns.
    argv.push_back(program);
    for (std::size_t i = 1; i < tool.size(); ++i) argv.push_back(const_cast<gchar*>(tool[i]));
    argv.push_back(nullptr);
    GError* error = nullptr;
    // Without G_SPAWN_DO_NOT_REAP_CHILD GLib reaps the child itself; standard input is closed.
    gboolean ok = g_spawn_async(nullptr, argv.data(), nullptr,
                                static_cast<GSpawnFlags>(G_SPAWN_STDIN_FROM_DEV_NULL), nullptr, nullptr, nullptr,
                                &error);
    g_free(program);
    if (error) g_error_free(error);
    return ok;
  }
  return false;
}

}  // namespace zarvo::platform
