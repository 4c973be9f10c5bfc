// The printer properties dialog on GTK: GTK's print dialog for the printer, with its page set-up
// and the printer's own options, shown on the UI thread over the print window.
#pragma once

#include "src/native_print/printer_properties.h"

namespace zarvo {

class GtkPropertiesDialog final : public PropertiesDialog {
 public:
  std::optional<AcceptedProperties> show(AppHandle& app, const std::string& owner, const std::string& printer,
                                         const PrinterDescription& description, const DriverSettings& start) override;
};

}  // namespace zarvo
