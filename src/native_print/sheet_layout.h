// The arithmetic of a print job: the ordered sheets, the cells of a sheet, where a page lands in a
// cell, and the pixel size at which a placed page is rasterised. Pure functions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "src/native_print/print_settings.h"
#include "src/native_print/sheet_geometry.h"

namespace zarvo {

// One sheet: its slots in order, each empty or holding a 1-based page number.
struct PrintSheet {
  std::vector<std::optional<std::uint32_t>> slots;
  bool operator==(const PrintSheet&) const = default;
};

// Rectangles in millimetres from the top-left corner of the physical sheet.
struct SheetCell {
  double x = 0, y = 0, width = 0, height = 0;
};
using PagePlacement = SheetCell;

struct RasterSize {
  std::uint32_t width = 0, height = 0;
  bool operator==(const RasterSize&) const = default;
};

// The job's sheets in printing order, copies, collation and blank sheets of two-sided jobs
// included. The settings must have passed validate_print_settings.
std::vector<PrintSheet> build_print_sheets(const Settings& settings);

// n cells filling the printable area, row by row, left to right, 4 mm apart.
std::vector<SheetCell> sheet_cells(const SheetLayout& layout, std::uint32_t slots);

// A page of pw × ph millimetres scaled by the mode ("fit", "actual", "shrink", "custom") and
// centred in the cell; not clamped to it.
PagePlacement place_page_in_cell(const SheetCell& cell, double pw, double ph, const std::string& scale,
                                 double percent);

// Pixel size of a placed page of w × h millimetres on a printer of dpi_x × dpi_y, for the
// requested resolution and the document's low-resolution flag.
RasterSize print_render_size(double w, double h, double dpi_x, double dpi_y, std::uint32_t resolution_dpi,
                             bool low_resolution);

}  // namespace zarvo
