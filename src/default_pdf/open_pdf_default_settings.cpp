#include "src/default_pdf/default_pdf_commands.h"
#include "src/platform/default_app.h"

namespace zarvo {

// Opens the desktop's settings page on which the user picks the default PDF application.
CommandResult open_pdf_default_settings(CommandContext&) {
  if (!platform::open_default_apps_settings()) return CommandResult::fail("DEFAULT_PDF_SETTINGS_FAILED");
  return CommandResult::ok(nullptr);
}

}  // namespace zarvo
