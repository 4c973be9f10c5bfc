// Test-only stand-in for the dialog layer's accessors, built only while the platform layer does
// not define them yet.
#include <stdexcept>

#include "src/platform/dialogs.h"

namespace zarvo {

namespace {
std::shared_ptr<Dialogs> g_dialogs;
}

Dialogs& dialogs() {
  if (!g_dialogs) throw std::logic_error("no dialogs installed");
  return *g_dialogs;
}

void set_dialogs(std::shared_ptr<Dialogs> implementation) { g_dialogs = std::move(implementation); }

}  // namespace zarvo
