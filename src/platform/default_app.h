// The desktop's default application for PDF files (the MIME defaults that GIO reads) and the
// desktop's own settings page for default applications.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace zarvo::platform {

struct PdfHandler {
  std::string desktop_id;                 // e.g. "org.gnome.Evince.desktop"
  std::optional<std::string> executable;  // the program of its Exec line, resolved on PATH; none when it has none
  std::string name;                       // its display name; empty when it has none
};

// The handler that opens "application/pdf" files, or none when there is no default.
std::optional<PdfHandler> default_pdf_handler();

// The running program's own executable, or an empty path.
std::filesystem::path running_executable();

// Opens the desktop's settings page for default applications with the first known settings tool
// found on PATH (never through a shell). False when none is there or it could not be started.
bool open_default_apps_settings();

}  // namespace zarvo::platform
