// The shared state of native printing: driver settings kept from accepted printer properties
// dialogs, by exact printer name, and the flags that let one job run at a time and stop it.
#pragma once

#include <atomic>
#include <map>
#include <string>

#include "src/lib/driver_settings.h"
#include "src/lib/guarded.h"

namespace zarvo {

struct PrintState {
  // Kept until the program ends; never written to disk. Locked only to copy one record out or
  // to put one in.
  Guarded<std::map<std::string, DriverSettings>> printer_settings;
  std::atomic<bool> printing{false};
  std::atomic<bool> cancel_requested{false};
};

}  // namespace zarvo
