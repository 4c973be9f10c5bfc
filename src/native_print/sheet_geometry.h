// The physical sheet a printer prints for a set of print settings and its printable area, in
// millimetres, measured from the device made with the job's own driver settings.
#pragma once

#include <nlohmann/json.hpp>

#include "src/native_print/print_device.h"

namespace zarvo {

struct SheetLayout {
  double width_mm = 0;
  double height_mm = 0;
  double left_mm = 0;  // sheet's left edge to the printable area's left edge
  double top_mm = 0;   // sheet's top edge to the printable area's top edge
  double printable_width_mm = 0;
  double printable_height_mm = 0;
};

// The geometry of an open device, or PrintError.
SheetLayout read_paper_geometry(PrintDevice& device);

// {"widthMm", "heightMm", "leftMm", "topMm", "printableWidthMm", "printableHeightMm"} in order.
nlohmann::ordered_json sheet_layout_json(const SheetLayout& layout);

}  // namespace zarvo
