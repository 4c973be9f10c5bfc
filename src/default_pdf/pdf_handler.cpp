/*
 * Decides whether a PDF handler is this program, trying the strongest evidence first: desktop
 * entry, then resolved file, then names.
 */
#include "src/default_pdf/pdf_handler.h"

#include "src/lib/file_io.h"
#include "src/lib/text_rules.h"

namespace zarvo {

bool is_own_pdf_handler(const std::string& desktop_id, const std::string& executable, const std::string& friendly_name,
                        const std::filesystem::path& running_program) {
  if (desktop_id == kOwnDesktopEntry) return true;
  if (!executable.empty() && !running_program.empty()) {
    // When either path fails to resolve, the answer falls through to the names.
    Canonical a = canonical_path(executable);
    Canonical b = canonical_path(running_program.native());
    if (!a.error && !b.error && a.path == b.path) return true;
  }
  static const char* const kDisplayNames[] = {"Zarvo PDF", "Zarvo PDF Lab", "Zarvo PDF Upgrade Preview"};
  // A matching display name counts only together with our executable name.
  if (!ascii_iequals(last_component(executable), kOwnExecutableName)) return false;
  for (const char* n : kDisplayNames)
    if (ascii_iequals(friendly_name, n)) return true;
  return false;
}

}  // namespace zarvo
