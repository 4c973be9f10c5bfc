/*
 * Turns the device's capabilities, counted in dots, into a sheet layout in millimetres and writes
 * that layout as JSON. Each length is dots × 25.4 / dpi, so 4960 dots at 600 dpi give about 209.97
 * mm.
 */
#include "src/native_print/sheet_geometry.h"

namespace zarvo {

SheetLayout read_paper_geometry(PrintDevice& device) {
  const DeviceCaps c = device.caps();
  // Checked before the divisions below, which need a positive resolution on both axes.
  if (c.dpi_x <= 0 || c.dpi_y <= 0) throw PrintError("The printer reported an invalid resolution.");
  const double dx = c.dpi_x;
  const double dy = c.dpi_y;
  SheetLayout l;
  l.width_mm = c.physical_width * 25.4 / dx;
  l.height_mm = c.physical_height * 25.4 / dy;
  l.left_mm = c.physical_offset_x * 25.4 / dx;
  l.top_mm = c.physical_offset_y * 25.4 / dy;
  l.printable_width_mm = c.printable_width * 25.4 / dx;
  l.printable_height_mm = c.printable_height * 25.4 / dy;
  // The offsets are left out of this check, since a printer that prints to the edge reports 0.
  if (l.width_mm <= 0 || l.height_mm <= 0 || l.printable_width_mm <= 0 || l.printable_height_mm <= 0)
    throw PrintError("The printer reported an invalid paper size.");
  return l;
}

nlohmann::ordered_json sheet_layout_json(const SheetLayout& l) {
  nlohmann::ordered_json j;
  j["widthMm"] = l.width_mm;
  j["heightMm"] = l.height_mm;
  j["leftMm"] = l.left_mm;
  j["topMm"] = l.top_mm;
  j["printableWidthMm"] = l.printable_width_mm;
  j["printableHeightMm"] = l.printable_height_mm;
  return j;
}

}  // namespace zarvo
