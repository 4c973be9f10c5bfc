#include "src/platform/known_folders.h"

#include <glib.h>

#include <cstdlib>
#include <string>

namespace zarvo::platform {

namespace {
std::filesystem::path home() {
  const char* h = std::getenv("HOME");
  if (h && *h == '/') return h;
  return g_get_home_dir();
}

std::optional<std::filesystem::path> absolute_env(const char* name) {
  const char* v = std::getenv(name);
  if (v && v[0] == '/') return std::filesystem::path(v);
  return std::nullopt;  // relative values are ignored, as the base-directory rules say
}
}  // namespace

std::filesystem::path user_data_home() {
  if (auto p = absolute_env("XDG_DATA_HOME")) return *p;
  return home() / ".local" / "share";
}

std::filesystem::path user_config_home() {
  if (auto p = absolute_env("XDG_CONFIG_HOME")) return *p;
  return home() / ".config";
}

std::optional<std::filesystem::path> user_runtime_dir() { return absolute_env("XDG_RUNTIME_DIR"); }

std::filesystem::path downloads_folder() {
  // GLib reads user-dirs.dirs (XDG_DOWNLOAD_DIR); it answers nothing when no entry is set.
  g_reload_user_special_dirs_cache();
  const char* d = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  if (d && *d) return d;
  return home() / "Downloads";
}

}  // namespace zarvo::platform
