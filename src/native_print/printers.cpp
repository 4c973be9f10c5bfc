/*
 * Translates between what a printer declares and the numeric paper and tray ids and driver
 * settings that the program works with. A printer's settings are those kept in the print state or
 * else its declared defaults. For a job, the user's choices are laid over them, and a merge then
 * replaces what the printer does not offer, after which a device can be opened on the chosen
 * medium. Most ids come from positions in the description, so an id has meaning only for a printer
 * that lists its media and sources in the same order.
 */
#include "src/native_print/printers.h"

#include <algorithm>

#include "src/native_print/print_error.h"

namespace zarvo {

std::vector<PrinterInfo> list_printers() {
  std::string default_name;
  std::vector<PrinterListing> listed = print_system()->list_printers(default_name);
  std::vector<PrinterInfo> printers;
  printers.reserve(listed.size());
  for (auto& p : listed) printers.push_back({p.name, p.name == default_name, p.status});
  // Ordinal order; of equal names the first listed stays.
  std::stable_sort(printers.begin(), printers.end(),
                   [](const PrinterInfo& a, const PrinterInfo& b) { return a.name < b.name; });
  // unique drops only neighbours, so it depends on the sort above having brought equal names
  // together.
  printers.erase(std::unique(printers.begin(), printers.end(),
                             [](const PrinterInfo& a, const PrinterInfo& b) { return a.name == b.name; }),
                 printers.end());
  return printers;
}

nlohmann::ordered_json printers_json(const std::vector<PrinterInfo>& printers) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const auto& p : printers) {
    nlohmann::ordered_json j;
    j["name"] = p.name;
    j["isDefault"] = p.is_default;
    j["status"] = p.status;
    list.push_back(std::move(j));
  }
  return list;
}

PrinterDescription open_printer(const std::string& printer) {
  if (printer.empty() || printer.find('\0') != std::string::npos) throw PrintError("Select a printer.");
  return print_system()->describe(printer);
}

// The index must lie within the media list. Only the first medium of a standard name gets the
// fixed id, so a repeated entry does not share it: Letter, A4, A4 give kPaperLetter, kPaperA4 and
// kPaperIndexBase + 2.
std::int16_t paper_id(const PrinterDescription& d, std::size_t index) {
  const std::string& name = d.media[index].pwg_name;
  auto first_of = [&](const char* pwg) {
    for (std::size_t i = 0; i < d.media.size(); ++i)
      if (d.media[i].pwg_name == pwg) return i == index;
    return false;
  };
  if (name == "iso_a4_210x297mm" && first_of("iso_a4_210x297mm")) return kPaperA4;
  if (name == "na_letter_8.5x11in" && first_of("na_letter_8.5x11in")) return kPaperLetter;
  return static_cast<std::int16_t>(kPaperIndexBase + static_cast<int>(index));
}

std::int16_t tray_id(std::size_t index) { return static_cast<std::int16_t>(kTrayIndexBase + static_cast<int>(index)); }

// Inverts paper_id by trying each index, so the rule for ids stands in one place. The result is -1
// when no medium has the id, and callers must check that before indexing.
int media_index_for_paper(const PrinterDescription& d, std::int16_t id) {
  for (std::size_t i = 0; i < d.media.size(); ++i)
    if (paper_id(d, i) == id) return static_cast<int>(i);
  return -1;
}

int source_index_for_tray(const PrinterDescription& d, std::int16_t id) {
  for (std::size_t i = 0; i < d.sources.size(); ++i)
    if (tray_id(i) == id) return static_cast<int>(i);
  return -1;
}

namespace {

// An unknown or empty keyword counts as one-sided.
std::int16_t duplex_of_sides(const std::string& sides) {
  if (sides == "two-sided-long-edge") return kDuplexLongEdge;
  if (sides == "two-sided-short-edge") return kDuplexShortEdge;
  return kDuplexSimplex;
}

}  // namespace

DriverSettings default_driver_settings(const PrinterDescription& d) {
  DriverSettings s;
  // The field bits record which settings apply to this printer. Colour, duplex and source get
  // theirs only when the printer declares them, and the later steps test these bits.
  s.fields = kFieldOrientation | kFieldPaperSize | kFieldScale | kFieldCopies | kFieldCollate;
  if (d.color) s.fields |= kFieldColor;
  if (d.duplex) s.fields |= kFieldDuplex;
  if (!d.sources.empty()) s.fields |= kFieldDefaultSource;
  s.orientation = d.default_landscape ? kOrientLandscape : kOrientPortrait;
  int media = -1;
  for (std::size_t i = 0; i < d.media.size() && media < 0; ++i)
    if (d.media[i].pwg_name == d.default_media) media = static_cast<int>(i);
  // The declared default may name no listed medium; the first one then stands in. With no media at
  // all the paper size becomes 0, and merge_driver_settings refuses such a printer.
  if (media < 0 && !d.media.empty()) media = 0;
  s.paper_size = media < 0 ? 0 : paper_id(d, static_cast<std::size_t>(media));
  s.scale = 100;
  s.copies = 1;
  s.collate = 0;
  s.color = d.color && d.default_color ? kColorColor : kColorMonochrome;
  s.duplex = duplex_of_sides(d.default_sides);
  s.default_source = 0;
  // The loop does not stop at a match, so the last of several sources with the same keyword wins;
  // without a match the value stays 0.
  for (std::size_t i = 0; i < d.sources.size(); ++i)
    if (d.sources[i].keyword == d.default_source) s.default_source = tray_id(i);
  return s;
}

PrinterSetup read_driver_settings(PrintState& state, const std::string& printer) {
  // Copied out inside the block below, so the lock is not held while the print system is asked for
  // the description.
  std::optional<DriverSettings> kept;
  {
    auto map = state.printer_settings.lock();
    auto it = map->find(printer);
    if (it != map->end()) kept = it->second;
  }
  PrinterSetup setup;
  setup.printer = printer;
  setup.description = open_printer(printer);
  // Kept settings are taken unchanged although the description is read anew; merge_driver_settings
  // is what compares the two.
  setup.settings = kept ? *kept : default_driver_settings(setup.description);
  return setup;
}

// Replaces values the printer does not offer instead of failing, except when it lists no paper at
// all. Duplex, colour and source are looked at only where their field bit is set.
void merge_driver_settings(const PrinterDescription& d, DriverSettings& s) {
  if (d.media.empty())
    throw PrintError(with_system_error("The printer rejected these settings", {"The printer declares no paper sizes", 0}));
  if (media_index_for_paper(d, s.paper_size) < 0) s.paper_size = default_driver_settings(d).paper_size;
  if (s.orientation != kOrientPortrait && s.orientation != kOrientLandscape) s.orientation = kOrientPortrait;
  if ((s.fields & kFieldDuplex) && (s.duplex < 1 || s.duplex > 3)) s.duplex = kDuplexSimplex;
  if ((s.fields & kFieldColor) && s.color != kColorColor && s.color != kColorMonochrome) s.color = kColorColor;
  if ((s.fields & kFieldDefaultSource) && source_index_for_tray(d, s.default_source) < 0)
    s.default_source = default_driver_settings(d).default_source;
}

PrinterSetup apply_print_settings(PrintState& state, const Settings& settings) {
  PrinterSetup setup = read_driver_settings(state, settings.printer);
  DriverSettings& d = setup.settings;
  // The bits from before the program adds its own: colour and duplex are taken from the job only
  // if they were already set here.
  const std::uint32_t f = d.fields;
  d.fields = f | kFieldOrientation | kFieldPaperSize | kFieldScale | kFieldCopies | kFieldCollate;
  d.orientation = settings.landscape ? kOrientLandscape : kOrientPortrait;
  d.paper_size = settings.paper;
  // Scaling, copies and collation are always the program's own work.
  d.scale = 100;
  d.copies = 1;
  d.collate = 0;
  if (f & kFieldColor) d.color = settings.color ? kColorColor : kColorMonochrome;
  if (f & kFieldDuplex) d.duplex = settings.duplex;
  // A chosen tray sets its bit even if the printer declared no sources; the merge then replaces a
  // tray it cannot find with the default.
  if (settings.tray) {
    d.fields |= kFieldDefaultSource;
    d.default_source = *settings.tray;
  }
  // Has to come after all assignments, because the job's paper, duplex and tray are unchecked
  // until here. A paper id that belongs to another printer thus ends as this printer's default
  // paper.
  merge_driver_settings(setup.description, d);
  return setup;
}

std::unique_ptr<PrintDevice> create_printer_device(const PrinterSetup& setup) {
  const int media = media_index_for_paper(setup.description, setup.settings.paper_size);
  // Settings that went through the merge do find their paper; this covers a setup that did not,
  // such as one straight from read_driver_settings.
  if (media < 0)
    throw PrintError(with_system_error("Unable to prepare printer", {"The printer does not offer this paper size", 0}));
  return print_system()->open_device(setup.printer, setup.description,
                                    setup.description.media[static_cast<std::size_t>(media)], setup.settings);
}

nlohmann::ordered_json printer_capabilities_json(const PrinterDescription& d, const DriverSettings& s) {
  // A missing or oversized paper list is an error, whereas an oversized tray list below only
  // leaves the trays empty.
  if (d.media.empty() || d.media.size() > 4096) throw PrintError("The printer did not provide a paper list.");
  nlohmann::ordered_json papers = nlohmann::ordered_json::array();
  for (std::size_t i = 0; i < d.media.size(); ++i) {
    nlohmann::ordered_json p;
    p["id"] = paper_id(d, i);
    p["name"] = d.media[i].name;
    // Sizes are in hundredths of a millimetre, and dividing by 100.0 keeps the fraction: 21590
    // gives 215.9.
    p["widthMm"] = d.media[i].width / 100.0;
    p["heightMm"] = d.media[i].length / 100.0;
    papers.push_back(std::move(p));
  }
  nlohmann::ordered_json trays = nlohmann::ordered_json::array();
  if (d.sources.size() <= 4096) {
    for (std::size_t i = 0; i < d.sources.size(); ++i) {
      nlohmann::ordered_json t;
      t["id"] = tray_id(i);
      t["name"] = d.sources[i].name;
      trays.push_back(std::move(t));
    }
  }
  nlohmann::ordered_json j;
  j["papers"] = std::move(papers);
  j["trays"] = std::move(trays);
  j["color"] = d.color;
  j["duplex"] = d.duplex;
  j["defaultPaper"] = s.paper_size;
  j["defaultLandscape"] = s.orientation == kOrientLandscape;
  j["defaultColor"] = s.color == kColorColor;
  // Kept settings arrive here without a merge, so a duplex value outside 1 to 3 is reported as 1.
  j["defaultDuplex"] = s.duplex >= 1 && s.duplex <= 3 ? s.duplex : std::int16_t{1};
  j["defaultTray"] = s.default_source;
  return j;
}

// Goes through the kept settings, so what the user accepted in the properties dialog appears here
// as the printer's defaults.
nlohmann::ordered_json read_printer_capabilities(PrintState& state, const std::string& printer) {
  PrinterSetup setup = read_driver_settings(state, printer);
  return printer_capabilities_json(setup.description, setup.settings);
}

}  // namespace zarvo
