// The GTK implementation of the dialog layer. Every call must run on the GTK main thread; command
// code reaches it through AppHandle::run_on_ui_sync (lib/ui_dialogs.h).
#pragma once

#include <memory>
#include <string>

#include "src/platform/dialogs.h"

namespace zarvo::platform {

std::shared_ptr<Dialogs> make_gtk_dialogs();

// A shell pattern that matches "*.<extension>" in any letter case ("pdf" -> "*.[pP][dD][fF]"):
// GTK file filters compare case-sensitively.
std::string any_case_pattern(const std::string& extension);

}  // namespace zarvo::platform
