/*
 * Runs the properties dialog on the settings a job would use and keeps an accepted result in the
 * shared print state, where later jobs and capability reads find it. The dialog itself is a
 * replaceable object, created on first use under a mutex.
 */
#include "src/native_print/printer_properties.h"

#include <mutex>

#include "src/native_print/gtk_properties_dialog.h"
#include "src/native_print/printers.h"

namespace zarvo {

namespace {
std::mutex g_dialog_mu;
std::shared_ptr<PropertiesDialog> g_dialog;
}  // namespace

std::shared_ptr<PropertiesDialog> properties_dialog() {
  std::lock_guard<std::mutex> lk(g_dialog_mu);
  if (!g_dialog) g_dialog = std::make_shared<GtkPropertiesDialog>();
  return g_dialog;
}

void set_properties_dialog(std::shared_ptr<PropertiesDialog> dialog) {
  std::lock_guard<std::mutex> lk(g_dialog_mu);
  g_dialog = std::move(dialog);
}

nlohmann::ordered_json show_printer_properties(AppHandle& app, PrintState& state, const Settings& settings,
                                               const std::string& owner) {
  // The dialog starts from what a job would use now.
  PrinterSetup setup = apply_print_settings(state, settings);
  std::optional<AcceptedProperties> accepted =
      properties_dialog()->show(app, owner, setup.printer, setup.description, setup.settings);
  if (accepted) {
    // Locked only after the dialog has closed, and released with this block because
    // read_printer_capabilities locks the same map.
    auto kept = state.printer_settings.lock();
    (*kept)[accepted->printer] = accepted->settings;
  }
  // Answers for the printer that was asked about, even if the user accepted another one in the
  // dialog.
  return read_printer_capabilities(state, settings.printer);
}

}  // namespace zarvo
