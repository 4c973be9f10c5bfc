/*
 * Prints a PDF held in memory as one spooler document, sheet by sheet. The settings are merged
 * into the driver settings and checked, the page numbers are compared with the document, and only
 * then is a device created and the document started. From that point an exception aborts the
 * document through the guard's destructor, and a cancel request, polled between steps, leaves by
 * the same path. Within a sheet each distinct page is rasterised once and drawn into every cell
 * that shows it.
 */
#include "src/native_print/print_job.h"

#include <cmath>
#include <limits>
#include <map>

#include "src/native_print/pdf_pages.h"
#include "src/native_print/print_error.h"
#include "src/native_print/printers.h"
#include "src/native_print/sheet_geometry.h"
#include "src/native_print/sheet_layout.h"

namespace zarvo {

void make_grey(std::vector<std::uint8_t>& pixels) {
  // The bound i + 3 leaves an incomplete pixel at the end untouched.
  for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) {
    const unsigned blue = pixels[i], green = pixels[i + 1], red = pixels[i + 2];
    // The weights add up to 1000, so the result fits a byte and white stays 255; pure red gives
    // 255 * 299 / 1000 = 76.
    const auto g = static_cast<std::uint8_t>((red * 299 + green * 587 + blue * 114) / 1000);
    pixels[i] = pixels[i + 1] = pixels[i + 2] = g;
  }
}

std::int32_t mm_to_device(double mm, int dpi) {
  // For example, 210 mm at 600 dpi is 4960.63 and becomes 4961.
  const double v = std::round(mm * dpi / 25.4);
  // Not-a-number has to be caught first: it compares false with both limits and would reach the
  // cast, which is undefined for it.
  if (std::isnan(v)) return 0;
  if (v <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
  if (v >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(v);
}

namespace {

// One page rasterised for the current sheet.
struct RenderedPage {
  // Kept in millimetres beside the pixels, so that the same raster can be placed again in another
  // cell.
  double printed_width = 0, printed_height = 0;  // millimetres
  std::uint32_t pixel_width = 0, pixel_height = 0;
  std::vector<std::uint8_t> pixels;
};

// The spooler document of a job: aborted when the job leaves by a failure after it started.
class SpoolerDocument {
 public:
  explicit SpoolerDocument(PrintDevice& device) : device_(device) {}
  // Also runs while an exception unwinds. A document that never started has nothing to abort, and
  // one that ended must not be aborted.
  ~SpoolerDocument() {
    if (started_ && !ended_) device_.abort_doc();
  }
  void started() { started_ = true; }
  void ended() { ended_ = true; }

 private:
  PrintDevice& device_;
  bool started_ = false;
  bool ended_ = false;
};

// Call this before another device call can fail, since last_error reports the most recent failure.
[[noreturn]] void printer_error(PrintDevice& device, const std::string& text) {
  throw PrintError(with_system_error(text, device.last_error()));
}

void check_cancel(const PrintState& state) {
  if (state.cancel_requested.load()) throw PrintError(kPrintCancelled);
}

}  // namespace

int print_pdf_document(AppHandle& app, PrintState& state, const Settings& settings,
                       std::shared_ptr<const std::vector<std::uint8_t>> pdf, const std::string& name,
                       bool low_resolution) {
  // Preparation: the job's driver settings, then the acceptance check.
  PrinterSetup setup = apply_print_settings(state, settings);
  // The sheet limit checked here has to hold before build_print_sheets allocates the list. An
  // empty printer name does not get this far: the merge above already refuses it with its own
  // message.
  if (auto invalid = validate_print_settings(settings)) throw PrintError(*invalid);

  // The document, from memory.
  PdfPages document(std::move(pdf));
  const std::uint32_t page_count = document.count();

  // Pages, printer and document start.
  for (std::uint32_t p : settings.pages)
    if (p < 1 || p > page_count) throw PrintError("The page range is outside this document.");
  std::unique_ptr<PrintDevice> device = create_printer_device(setup);
  const SheetLayout geometry = read_paper_geometry(*device);
  const DeviceCaps caps = device->caps();
  if (caps.dpi_x <= 0 || caps.dpi_y <= 0) throw PrintError("The printer returned an invalid DPI.");
  const int dx = caps.dpi_x;
  const int dy = caps.dpi_y;

  // Declared after the device and so destroyed before it, which lets the destructor call abort_doc
  // on a device that still exists.
  SpoolerDocument spooled(*device);
  const int job_id = device->start_doc(name);
  if (job_id <= 0) printer_error(*device, "Unable to start print job");
  spooled.started();

  // Sheets.
  const std::vector<PrintSheet> sheets = build_print_sheets(settings);
  const std::uint64_t total = sheets.size();
  std::uint64_t completed = 0;
  for (const PrintSheet& sheet : sheets) {
    check_cancel(state);
    if (device->start_page() <= 0) printer_error(*device, "Unable to start printer page");
    const std::vector<SheetCell> cells = sheet_cells(geometry, static_cast<std::uint32_t>(sheet.slots.size()));
    // Emptied with each sheet, so memory holds at most the distinct pages of one sheet; a page
    // that returns on a later sheet is rasterised again.
    std::map<std::uint32_t, RenderedPage> cache;  // each page once per sheet
    ++completed;
    for (std::size_t i = 0; i < sheet.slots.size(); ++i) {
      // An empty slot leaves its cell blank. A sheet with only empty slots still passes through
      // start_page and end_page.
      if (!sheet.slots[i]) continue;
      const std::uint32_t p = *sheet.slots[i];
      auto cached = cache.find(p);
      if (cached == cache.end()) {
        const PageSizeMm size = document.page_size(p - 1);
        // The size is worked out against the first cell only, so one raster serves all slots
        // showing this page. Page numbers count from 1, the document's indexes from 0.
        const PagePlacement printed = place_page_in_cell(cells[0], size.width, size.height, settings.scale,
                                                         settings.percent);
        const RasterSize pixels = print_render_size(printed.width, printed.height, dx, dy,
                                                    settings.resolution_dpi, low_resolution);
        if (pixels.width == 0 || pixels.height == 0)
          throw PrintError("The page is too small at the permitted print resolution.");
        RenderedPage page;
        page.printed_width = printed.width;
        page.printed_height = printed.height;
        page.pixel_width = pixels.width;
        page.pixel_height = pixels.height;
        page.pixels = document.render(p - 1, pixels.width, pixels.height);
        // stretch_image gets a bare pointer without a length, so the size is checked here. The
        // cast widens the product before it can overflow 32 bits.
        if (page.pixels.size() != static_cast<std::size_t>(pixels.width) * pixels.height * 4)
          throw PrintError("The system returned an invalid page image.");
        if (!settings.color) make_grey(page.pixels);
        cached = cache.emplace(p, std::move(page)).first;
      }
      const RenderedPage& page = cached->second;
      const SheetCell& cell = cells[i];
      // The stored size already includes the user's scaling, so "actual" at 100 is passed to avoid
      // scaling it twice.
      const PagePlacement at = place_page_in_cell(cell, page.printed_width, page.printed_height, "actual", 100);

      check_cancel(state);
      const int saved = device->save_state();
      if (saved == 0) printer_error(*device, "Unable to prepare print region");
      // Cells are measured from the sheet's corner but device coordinates from the printable area,
      // hence the subtraction. Right and bottom are rounded from the sum, not from a rounded
      // width, so cells that share an edge get the same coordinate for it.
      device->intersect_clip({mm_to_device(cell.x - geometry.left_mm, dx), mm_to_device(cell.y - geometry.top_mm, dy),
                              mm_to_device(cell.x - geometry.left_mm + cell.width, dx),
                              mm_to_device(cell.y - geometry.top_mm + cell.height, dy)});
      const int drawn = device->stretch_image(mm_to_device(at.x - geometry.left_mm, dx),
                                              mm_to_device(at.y - geometry.top_mm, dy),
                                              mm_to_device(page.printed_width, dx), mm_to_device(page.printed_height, dy),
                                              {page.pixel_width, page.pixel_height, page.pixels.data()});
      // Restored before the result is looked at, so the clip of this cell does not stay for the
      // next one.
      device->restore_state(saved);
      if (drawn == 0) printer_error(*device, "The printer could not draw this page");
    }
    if (device->end_page() <= 0) printer_error(*device, "Unable to finish printer page");
    nlohmann::json progress;
    progress["completed"] = completed;
    progress["total"] = total;
    try {
      app.emit_to("print-preview", "native-print-progress", progress);
    } catch (...) {
      // A progress event that cannot be delivered does not stop the job.
    }
  }
  // The last point at which a cancel takes effect. If end_doc fails, ended() has not been called
  // yet and the guard aborts the document.
  check_cancel(state);
  if (device->end_doc() <= 0) printer_error(*device, "Unable to submit print job");
  spooled.ended();
  return job_id;
}

}  // namespace zarvo
