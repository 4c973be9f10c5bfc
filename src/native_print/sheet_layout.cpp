/*
 * Works out a job in steps that share no state: the order of its sheets, the cells on a sheet, the
 * place of a page in a cell, and the pixel size of its raster. The cells come from the sheet's
 * measured layout, and a placement from a cell, so both are in millimetres from the physical
 * sheet's corner. Pixels appear only in the last step, which takes a page's placed size.
 */
#include "src/native_print/sheet_layout.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zarvo {

std::vector<PrintSheet> build_print_sheets(const Settings& s) {
  const std::uint32_t per_sheet = s.layout_mode == LayoutMode::Single ? 1 : s.copies_per_sheet;

  std::vector<PrintSheet> base;
  // Successive pages fill successive slots, and the last sheet keeps empty slots when pages run
  // out: pages 1 to 5 at two per sheet give [1, 2], [3, 4], [5, empty].
  if (s.layout_mode == LayoutMode::Multiple) {
    for (std::size_t i = 0; i < s.pages.size(); i += per_sheet) {
      PrintSheet sheet;
      sheet.slots.resize(per_sheet);
      for (std::size_t k = 0; k < per_sheet && i + k < s.pages.size(); ++k) sheet.slots[k] = s.pages[i + k];
      base.push_back(std::move(sheet));
    }
  } else {
    // In the other modes a sheet repeats one page in every slot.
    for (std::uint32_t page : s.pages) base.push_back(PrintSheet{std::vector<std::optional<std::uint32_t>>(per_sheet, page)});
  }

  const bool two_sided = s.duplex != 1;
  const PrintSheet blank{std::vector<std::optional<std::uint32_t>>(per_sheet)};
  std::vector<PrintSheet> sheets;
  sheets.reserve(static_cast<std::size_t>(count_print_sheets(s)));
  if (s.collate) {
    for (std::uint32_t copy = 0; copy < s.copies; ++copy) {
      sheets.insert(sheets.end(), base.begin(), base.end());
      // An odd copy gets a blank back, so that the next copy starts on a front side.
      if (two_sided && base.size() % 2 == 1) sheets.push_back(blank);
    }
  } else {
    // Uncollated two-sided copies repeat a front and back pair as a unit: sheets A, B, C in two
    // copies come out as A B A B C blank C blank.
    const std::size_t group = two_sided ? 2 : 1;
    for (std::size_t i = 0; i < base.size(); i += group) {
      const std::size_t end = std::min(base.size(), i + group);
      for (std::uint32_t copy = 0; copy < s.copies; ++copy) {
        sheets.insert(sheets.end(), base.begin() + static_cast<std::ptrdiff_t>(i),
                      base.begin() + static_cast<std::ptrdiff_t>(end));
        if (two_sided && end - i == 1) sheets.push_back(blank);
      }
    }
  }
  return sheets;
}

std::vector<SheetCell> sheet_cells(const SheetLayout& layout, std::uint32_t n) {
  if (n == 0) return {};
  // Four slots form a 2 × 2 grid; two stand side by side on a landscape sheet and one above the
  // other otherwise.
  const std::uint32_t columns = (n == 4 || (n == 2 && layout.width_mm > layout.height_mm)) ? 2 : 1;
  const std::uint32_t rows = n / columns;
  const double gutter = n == 1 ? 0.0 : 4.0;
  // Gutters lie between cells, not at the outer edges: 200 mm printable in two columns gives (200
  // - 4) / 2 = 98 mm per cell.
  const double cell_width = (layout.printable_width_mm - (columns - 1) * gutter) / columns;
  const double cell_height = (layout.printable_height_mm - (rows - 1) * gutter) / rows;
  std::vector<SheetCell> cells;
  cells.reserve(n);
  for (std::uint32_t k = 0; k < n; ++k) {
    const std::uint32_t column = k % columns;
    const std::uint32_t row = k / columns;
    cells.push_back({layout.left_mm + (cell_width + gutter) * column, layout.top_mm + (cell_height + gutter) * row,
                     cell_width, cell_height});
  }
  return cells;
}

PagePlacement place_page_in_cell(const SheetCell& cell, double pw, double ph, const std::string& scale,
                                 double percent) {
  const double fit = std::min(cell.width / pw, cell.height / ph);
  double factor = fit;
  if (scale == "actual") factor = 1;
  else if (scale == "shrink") factor = std::min(fit, 1.0);
  else if (scale == "custom") factor = percent / 100;
  PagePlacement p;
  p.width = factor * pw;
  p.height = factor * ph;
  // A page larger than its cell gets a negative margin here and overhangs equally on both sides.
  p.x = cell.x + (cell.width - p.width) * 0.5;
  p.y = cell.y + (cell.height - p.height) * 0.5;
  return p;
}

namespace {

// Saturating conversion: below 0 gives 0, above the range its maximum, not-a-number 0.
std::uint32_t saturate_u32(double v) {
  if (std::isnan(v) || v <= 0) return 0;
  if (v >= static_cast<double>(std::numeric_limits<std::uint32_t>::max())) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(v);
}

}  // namespace

RasterSize print_render_size(double w, double h, double dpi_x, double dpi_y, std::uint32_t resolution_dpi,
                             bool low_resolution) {
  const double target = low_resolution ? 150.0 : static_cast<double>(resolution_dpi);
  const double limit = target > 300 ? 8192.0 : 6000.0;
  // The finest of the wanted, side-limited and area-limited resolutions that meets all three is
  // their minimum. An A4 page, 210 × 297 mm, asked for at 1200 has a side limit of about 700.6 and
  // an area limit of about 610.2, so it is rendered at about 610 dpi.
  const double side_resolution = limit * 25.4 / std::max(w, h);
  const double area_resolution = 25.4 * std::sqrt(36000000.0 / (w * h));
  const double resolution = std::min({area_resolution, side_resolution, target});
  const double exact_w = w * resolution / 25.4;
  const double exact_h = h * resolution / 25.4;
  double pw, ph;
  if (low_resolution) {
    // Never finer than the printer's own grid at 150 dots per inch; may come out 0.
    pw = std::floor(std::min(exact_w, std::round(w * dpi_x / 25.4) * 150.0 / dpi_x));
    ph = std::floor(std::min(exact_h, std::round(h * dpi_y / 25.4) * 150.0 / dpi_y));
  } else if (resolution_dpi > 300) {
    // Rounding down keeps the raster inside the side and area limits; the floor of 1 keeps a tiny
    // page from vanishing.
    pw = std::max(1.0, std::floor(exact_w));
    ph = std::max(1.0, std::floor(exact_h));
  } else {
    pw = std::max(1.0, std::round(exact_w));
    ph = std::max(1.0, std::round(exact_h));
  }
  return {saturate_u32(pw), saturate_u32(ph)};
}

}  // namespace zarvo
