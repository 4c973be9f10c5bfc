// The print job: the pending print document printed with the print window's settings, every
// placed page rasterised and drawn into its cell of each sheet, progress after every sheet, and a
// cancel that stops the job at the spooler.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "src/lib/app_handle.h"
#include "src/lib/print_state.h"
#include "src/native_print/print_settings.h"

namespace zarvo {

inline constexpr const char* kPrintCancelled = "PRINT_CANCELLED";

// Prints the document; answers the spooler's job identifier, or throws PrintError with the
// message. Emits "native-print-progress" {completed, total} to the print window after each sheet.
int print_pdf_document(AppHandle& app, PrintState& state, const Settings& settings,
                       std::shared_ptr<const std::vector<std::uint8_t>> pdf, const std::string& name,
                       bool low_resolution);

// Turns page pixels grey in place: g = (299 red + 587 green + 114 blue) / 1000, truncated, for
// blue, green and red; the fourth byte stays.
void make_grey(std::vector<std::uint8_t>& pixels);

// A millimetre length in device units at the resolution: rounded half away from zero, clamped to
// the signed 32-bit range, not-a-number 0.
std::int32_t mm_to_device(double mm, int dpi);

}  // namespace zarvo
