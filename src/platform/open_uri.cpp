/*
 * Turns a folder path into a file URI and hands it to the desktop's default handler, giving back
 * error text if either step fails.
 */
#include "src/platform/open_uri.h"

#include <gio/gio.h>

namespace zarvo::platform {

std::optional<std::string> open_folder(const std::filesystem::path& folder) {
  GError* error = nullptr;
  // GLib refuses a relative path here, which ends in the error branch.
  gchar* uri = g_filename_to_uri(folder.c_str(), nullptr, &error);
  if (!uri) {
    std::string text = error ? error->message : "Invalid folder name";
    if (error) g_error_free(error);
    return text;
  }
  // GLib needs error to be null on entry; it still is, because a failed conversion has already
  // returned.
  gboolean ok = g_app_info_launch_default_for_uri(uri, nullptr, &error);
  g_free(uri);
  if (ok) return std::nullopt;
  std::string text = error ? error->message : "No application is registered for folders";
  if (error) g_error_free(error);
  return text;
}

}  // namespace zarvo::platform
