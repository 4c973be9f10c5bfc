// The printer properties dialog: it opens on exactly the settings a job would use now, and the
// settings of an accepted dialog are kept for that printer until the program ends.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "src/lib/app_handle.h"
#include "src/lib/driver_settings.h"
#include "src/lib/print_state.h"
#include "src/native_print/print_settings.h"
#include "src/native_print/print_system.h"

namespace zarvo {

// What the user accepted: the printer chosen in the dialog and its settings.
struct AcceptedProperties {
  std::string printer;
  DriverSettings settings;
};

class PropertiesDialog {
 public:
  virtual ~PropertiesDialog() = default;
  // Shows the dialog for the printer, owned by the window with the label, and waits for the
  // user. nullopt when the user cancels; throws PrintError "Unable to open printer properties: …"
  // when it cannot be shown.
  virtual std::optional<AcceptedProperties> show(AppHandle& app, const std::string& owner, const std::string& printer,
                                                 const PrinterDescription& description, const DriverSettings& start) = 0;
};

// The dialog in use: GTK's print dialog unless a test put another in its place.
std::shared_ptr<PropertiesDialog> properties_dialog();
void set_properties_dialog(std::shared_ptr<PropertiesDialog> dialog);

// Shows the dialog for the settings' printer and answers that printer's capabilities afterwards.
nlohmann::ordered_json show_printer_properties(AppHandle& app, PrintState& state, const Settings& settings,
                                               const std::string& owner);

}  // namespace zarvo
