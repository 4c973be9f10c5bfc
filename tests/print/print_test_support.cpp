/*
 * Builds the test PDFs in memory, runs commands straight through the command table and supplies
 * the fake printer. A test usually uploads PDF bytes through Commands, then calls the print
 * command, which reaches FakePrintSystem for a description and a recording device. Settings,
 * description and device figures describe the same A4 sheet, so they must be changed together.
 */
#include "tests/print/print_test_support.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include "src/native_print/print_error.h"

namespace zarvo::print_test {

Bytes make_pdf(const std::vector<FixturePage>& pages) {
  Bytes out;
  cairo_surface_t* s = cairo_pdf_surface_create_for_stream(
      +[](void* closure, const unsigned char* data, unsigned int length) {
        // Cairo delivers the file in pieces, so each one is appended.
        auto* o = static_cast<Bytes*>(closure);
        o->insert(o->end(), data, data + length);
        return CAIRO_STATUS_SUCCESS;
      },
      &out, pages.empty() ? 100 : pages[0].width_pt, pages.empty() ? 100 : pages[0].height_pt);
  cairo_t* cr = cairo_create(s);
  for (const auto& p : pages) {
    // The size must be set before anything is drawn on the page, and it also overrides the size
    // given at creation.
    cairo_pdf_surface_set_size(s, p.width_pt, p.height_pt);
    cairo_set_source_rgb(cr, p.r, p.g, p.b);
    cairo_paint(cr);
    cairo_show_page(cr);
  }
  cairo_destroy(cr);
  // Finishing writes the rest of the PDF through the callback, so it must happen while `out` is
  // alive and before it is returned.
  cairo_surface_finish(s);
  cairo_surface_destroy(s);
  return out;
}

Bytes make_colored_pdf(int n) {
  std::vector<FixturePage> pages;
  for (int i = 0; i < n; ++i) {
    FixturePage p;
    p.r = i % 3 == 0;
    p.g = i % 3 == 1;
    p.b = i % 3 == 2;
    pages.push_back(p);
  }
  return make_pdf(pages);
}

Commands::Commands() {
  register_print_window_commands(table);
  register_native_print_commands(table);
}

CommandResult Commands::call(const std::string& name, const std::string& window, Json args) {
  CommandCall c;
  c.name = name;
  c.window = window;
  c.args = std::move(args);
  const CommandEntry* entry = table.find(name);
  EXPECT_NE(entry, nullptr) << name;
  return run_command(*entry, c, states, app);
}

CommandResult Commands::upload(const std::string& window, Bytes body, std::map<std::string, std::string> headers) {
  CommandCall c;
  c.name = "set_print_document";
  c.window = window;
  c.raw_body = std::move(body);
  c.headers = std::move(headers);
  return run_command(*table.find(c.name), c, states, app);
}

Json Commands::json(const CommandResult& r) {
  EXPECT_FALSE(r.is_error()) << r.error;
  if (r.is_error()) return nullptr;
  return Json::parse(r.json_dump());
}

FakePrintSystem::FakePrintSystem() {
  // Sizes and margins are in hundredths of a millimetre: 423 is 4.23 mm, or about 100 dots at 600
  // per inch.
  description.media = {{"iso_a4_210x297mm", "A4", 21000, 29700, 423, 423, 423, 423},
                       {"na_letter_8.5x11in", "Letter", 21590, 27940, 423, 423, 423, 423}};
  description.default_media = "iso_a4_210x297mm";
  description.sources = {{"tray-1", "Tray 1"}, {"manual", "Manual"}};
  description.color = true;
  description.default_color = true;
  description.duplex = true;
  description.default_sides = "one-sided";
  description.dpi_x = description.dpi_y = 600;
}

PrinterDescription FakePrintSystem::describe(const std::string& printer) {
  if (printer != "Fake")
    throw PrintError(with_system_error("Unable to open printer", {"The printer or class does not exist.", 1030}));
  return description;
}

std::unique_ptr<PrintDevice> FakePrintSystem::open_device(const std::string&, const PrinterDescription&,
                                                          const MediaDescription&, const DriverSettings&) {
  {
    std::unique_lock<std::mutex> lk(gate_mu);
    // The condition is tested before sleeping, so a release that came earlier is not missed.
    gate_cv.wait(lk, [this] { return !hold; });
  }
  ++devices_opened;
  // The device gets its own copy of the script, so later edits don't affect an open job.
  return std::make_unique<RecordingDevice>(record, script);
}

// Paper 9 is the id the capabilities answer gives for A4. Tests overwrite single keys to build
// variants.
Json settings_json(std::vector<int> pages, const std::string& printer) {
  return {{"printer", printer}, {"paper", 9},     {"landscape", false}, {"color", true},  {"duplex", 1},
          {"tray", nullptr},    {"scale", "fit"}, {"percent", 100},     {"copies", 1},    {"copiesPerSheet", 1},
          {"layoutMode", "single"}, {"collate", true}, {"pages", pages}, {"resolutionDpi", 150}};
}

}  // namespace zarvo::print_test
