// Printers and their driver settings: the printer list, what a printer offers, the driver
// settings every print operation starts from, and the device made from them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "src/lib/driver_settings.h"
#include "src/lib/print_state.h"
#include "src/native_print/print_settings.h"
#include "src/native_print/print_system.h"

namespace zarvo {

struct PrinterInfo {
  std::string name;
  bool is_default = false;
  std::string status;
};

// Driver settings for one operation, with what the printer declared when they were made.
struct PrinterSetup {
  std::string printer;
  PrinterDescription description;
  DriverSettings settings;
};

// Every printer, sorted by name in byte order, each name once, the default marked.
std::vector<PrinterInfo> list_printers();
nlohmann::ordered_json printers_json(const std::vector<PrinterInfo>& printers);

// What the printer declares; "Select a printer." for an empty name or one holding U+0000.
PrinterDescription open_printer(const std::string& printer);

// The printer's paper and tray ids: A4 = 9 and Letter = 1 (their first listing), other media 256
// plus their index; trays 256 plus their index.
std::int16_t paper_id(const PrinterDescription& description, std::size_t index);
std::int16_t tray_id(std::size_t index);
// The index of the medium or tray with the id; -1 when there is none.
int media_index_for_paper(const PrinterDescription& description, std::int16_t id);
int source_index_for_tray(const PrinterDescription& description, std::int16_t id);

// The printer's own defaults as driver settings.
DriverSettings default_driver_settings(const PrinterDescription& description);
// The settings kept from an accepted properties dialog, else the printer's defaults.
PrinterSetup read_driver_settings(PrintState& state, const std::string& printer);
// The printer's answer to a set of settings: ids it does not know are put back to its defaults.
void merge_driver_settings(const PrinterDescription& description, DriverSettings& settings);
// The driver settings of a job or measurement for the print window's choices.
PrinterSetup apply_print_settings(PrintState& state, const Settings& settings);
// A device for the settings; throws "Unable to prepare printer: …".
std::unique_ptr<PrintDevice> create_printer_device(const PrinterSetup& setup);

// The capabilities record the print window reads.
nlohmann::ordered_json printer_capabilities_json(const PrinterDescription& description, const DriverSettings& settings);
nlohmann::ordered_json read_printer_capabilities(PrintState& state, const std::string& printer);

}  // namespace zarvo
