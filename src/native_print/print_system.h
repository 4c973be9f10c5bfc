// The print system under the printing commands: its printers, what each declares, and a device
// for one job or measurement. The program uses CUPS (cups_print_system.cpp); tests may put another
// system in its place.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "src/lib/driver_settings.h"
#include "src/native_print/print_device.h"

namespace zarvo {

struct PrinterListing {
  std::string name;
  std::string status;  // "ready", "error", "paper-out" or "offline"
};

// One medium in the printer's order. Sizes in hundredths of a millimetre, portrait.
struct MediaDescription {
  std::string pwg_name;  // "iso_a4_210x297mm"
  std::string name;      // shown to the user: "A4"
  int width = 0, length = 0;
  int left = 0, right = 0, top = 0, bottom = 0;  // margins outside the printable area
};

struct SourceDescription {
  std::string keyword;  // "tray-1"
  std::string name;     // "Tray 1"
};

struct PrinterDescription {
  std::vector<MediaDescription> media;
  std::string default_media;  // pwg name; may name no listed medium
  std::vector<SourceDescription> sources;
  std::string default_source;  // keyword, empty when the printer names none
  bool color = false;          // prints in colour
  bool default_color = false;
  bool duplex = false;         // prints on both sides
  std::string default_sides;   // "one-sided", "two-sided-long-edge", "two-sided-short-edge"
  bool default_landscape = false;
  int dpi_x = 0, dpi_y = 0;    // 0 when the printer declares no resolution
};

class PrintSystem {
 public:
  virtual ~PrintSystem() = default;
  // Every printer, in the system's order, and the user's default printer name (empty: none).
  // No printer and no reachable print system both give an empty list. Throws PrintError
  // "Unable to list printers: …" only when a system lists printers and then fails.
  virtual std::vector<PrinterListing> list_printers(std::string& default_name) = 0;
  // What the printer declares. Throws PrintError "Unable to open printer: …".
  virtual PrinterDescription describe(const std::string& printer) = 0;
  // A device printing on `medium` with the settings. Throws PrintError "Unable to prepare
  // printer: …".
  virtual std::unique_ptr<PrintDevice> open_device(const std::string& printer, const PrinterDescription& description,
                                                   const MediaDescription& medium, const DriverSettings& settings) = 0;
};

// The print system in use: CUPS unless a test has put another in its place.
std::shared_ptr<PrintSystem> print_system();
void set_print_system(std::shared_ptr<PrintSystem> system);

}  // namespace zarvo
