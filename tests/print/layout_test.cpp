// The arithmetic of printing: reading and checking the settings record, sheet geometry from device
// units, sheets with copies, collation and blank sheets, cells, placement and raster sizes.
#include <gtest/gtest.h>

#include <cmath>

#include "src/native_print/cups_print_system.h"
#include "src/native_print/print_job.h"
#include "src/native_print/print_settings.h"
#include "src/native_print/sheet_geometry.h"
#include "src/native_print/sheet_layout.h"
#include "tests/print/print_test_support.h"

using namespace zarvo;
using Json = nlohmann::json;

namespace {

// Leaves out tray, copiesPerSheet, layoutMode and resolutionDpi, so that the reader's own defaults
// show.
Json base_settings() {
  return Json::parse(R"({"printer":"P","paper":9,"landscape":false,"color":true,"duplex":1,"scale":"fit",
                         "percent":100,"copies":1,"collate":true,"pages":[1]})");
}

// The text "read" stands for success. Exceptions of other kinds pass through and fail the test.
std::string read_error(const Json& v) {
  try {
    read_print_settings(v);
    return "read";
  } catch (const std::invalid_argument& e) {
    return e.what();
  }
}

Json with(Json j, const std::string& key, Json value) {
  j[key] = std::move(value);
  return j;
}

// Starts from a valid record and sets the fields directly, past the reader's checks. Mode names
// other than single and repeat give Multiple.
Settings settings_of(const std::string& mode, std::uint32_t per_sheet, std::vector<std::uint32_t> pages,
                     std::uint32_t copies, bool collate, std::int16_t duplex) {
  Settings s = read_print_settings(base_settings());
  s.layout_mode = mode == "single" ? LayoutMode::Single : mode == "repeat" ? LayoutMode::Repeat : LayoutMode::Multiple;
  s.copies_per_sheet = per_sheet;
  s.pages = std::move(pages);
  s.copies = copies;
  s.collate = collate;
  s.duplex = duplex;
  return s;
}

// Sheets written as "1,2|3,-" : slots by comma, sheets by bar, "-" for an empty slot.
std::string sheets_text(const std::vector<PrintSheet>& sheets) {
  std::string out;
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    if (i) out += "|";
    for (std::size_t k = 0; k < sheets[i].slots.size(); ++k) {
      if (k) out += ",";
      out += sheets[i].slots[k] ? std::to_string(*sheets[i].slots[k]) : "-";
    }
  }
  return out;
}

class CapsDevice : public print_test::RecordingDevice {
 public:
  explicit CapsDevice(DeviceCaps caps)
      : RecordingDevice(std::make_shared<print_test::DeviceRecord>(), print_test::DeviceScript{caps, "", 0, {}}) {}
};

}  // namespace

TEST(PrintSettingsReader, DefaultsAndForms) {
  Settings s = read_print_settings(base_settings());
  EXPECT_EQ(s.copies_per_sheet, 1u);
  EXPECT_EQ(s.layout_mode, LayoutMode::Repeat);
  EXPECT_EQ(s.resolution_dpi, 300u);
  EXPECT_FALSE(s.tray);
  EXPECT_EQ(validate_print_settings(s), std::nullopt);
  // A null tray reads like a missing one, and a whole number is accepted for percent. The layout
  // name may also come as an object with one key and a null value, {"multiple": null}.
  EXPECT_FALSE(read_print_settings(with(base_settings(), "tray", nullptr)).tray);
  EXPECT_EQ(read_print_settings(with(base_settings(), "tray", 260)).tray, std::optional<std::int16_t>(260));
  EXPECT_EQ(read_print_settings(with(base_settings(), "percent", 100)).percent, 100.0);
  EXPECT_EQ(read_print_settings(with(base_settings(), "unknownKey", "x")).printer, "P");
  EXPECT_EQ(read_print_settings(with(base_settings(), "layoutMode", {{"multiple", nullptr}})).layout_mode,
            LayoutMode::Multiple);
  EXPECT_EQ(read_print_settings(with(base_settings(), "paper", -1)).paper, -1);  // an id of 65535 from a driver

  // The array form reads by position; the resolution may be left off.
  Json array = Json::parse(R"(["P",1,true,false,3,256,"custom",55.5,2,4,"multiple",false,[3,1],600])");
  // The values carry no names here, so inserting a field in the middle would shift the meaning of
  // those after it. Index 13, erased further down, is the last one, the resolution.
  Settings a = read_print_settings(array);
  EXPECT_EQ(a.printer, "P");
  EXPECT_EQ(a.paper, 1);
  EXPECT_TRUE(a.landscape);
  EXPECT_FALSE(a.color);
  EXPECT_EQ(a.duplex, 3);
  EXPECT_EQ(a.tray, std::optional<std::int16_t>(256));
  EXPECT_EQ(a.scale, "custom");
  EXPECT_EQ(a.percent, 55.5);
  EXPECT_EQ(a.copies, 2u);
  EXPECT_EQ(a.copies_per_sheet, 4u);
  EXPECT_EQ(a.layout_mode, LayoutMode::Multiple);
  EXPECT_FALSE(a.collate);
  EXPECT_EQ(a.pages, (std::vector<std::uint32_t>{3, 1}));
  EXPECT_EQ(a.resolution_dpi, 600u);
  array.erase(13);
  EXPECT_EQ(read_print_settings(array).resolution_dpi, 300u);
}

TEST(PrintSettingsReader, RefusesWrongKindsAndRanges) {
  Json twelve = Json::parse(R"(["P",1,true,false,3,256,"custom",55.5,2,4,"multiple",false])");
  Json missing = base_settings();
  missing.erase("copies");
  // Kinds are strict: 9.0 is refused for a whole-number field although nothing would be lost, and
  // 1 is not taken for true. Ranges are those of the stored type: 40000 is above the 16-bit limit
  // of 32767, and 4294967296 is one above the largest unsigned 32-bit value. Messages are compared
  // in full, so their wording is part of the behaviour.
  struct Case {
    Json value;
    std::string error;
  } cases[] = {
      {with(base_settings(), "paper", 9.0), "invalid type: floating point `9.0`, expected i16"},
      {with(base_settings(), "paper", 40000), "invalid value: integer `40000`, expected i16"},
      {with(base_settings(), "copies", 1e2), "invalid type: floating point `100.0`, expected u32"},
      {with(base_settings(), "copies", -1), "invalid value: integer `-1`, expected u32"},
      {with(base_settings(), "pages", {1, 4294967296}), "invalid value: integer `4294967296`, expected u32"},
      {with(base_settings(), "landscape", 1), "invalid type: integer `1`, expected a boolean"},
      {with(base_settings(), "printer", nullptr), "invalid type: null, expected a string"},
      {with(base_settings(), "layoutMode", "Single"),
       "unknown variant `Single`, expected one of `single`, `repeat`, `multiple`"},
      {missing, "missing field `copies`"},
      {twelve, "invalid length 12, expected struct Settings with 13 or 14 elements"},
      {"settings", "invalid type: string \"settings\", expected struct Settings"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_error(c.value), c.error) << c.value.dump();
  // Reading checks the kind and the storage range, and -1 fits in 16 bits; validate_print_settings
  // is what refuses it.
  EXPECT_EQ(read_error(with(base_settings(), "duplex", -1)), "read");  // read, but not valid
}

TEST(PrintSettingsValidation, AcceptsOnlyTheRanges) {
  // One field at a time is changed in a valid record, so the result depends on it alone. The
  // limits themselves are allowed: percent 10 and 400, copies 999. The printer name with a zero
  // byte is built with its length, because a plain literal would end at the "a".
  struct Case {
    const char* key;
    Json value;
    bool valid;
  } cases[] = {
      {"percent", 10, true},        {"percent", 400, true},        {"percent", 9.99, false},
      {"percent", 400.01, false},   {"copies", 0, false},          {"copies", 1000, false},
      {"copies", 999, true},        {"copiesPerSheet", 3, false},  {"copiesPerSheet", 4, true},
      {"resolutionDpi", 72, false}, {"resolutionDpi", 600, true},  {"scale", "Fit", false},
      {"scale", "shrink", true},    {"printer", "", false},        {"printer", std::string("a\0b", 3), false},
      {"pages", Json::array(), false}, {"pages", {0}, true},       {"duplex", -1, false},
      {"duplex", 3, true},
  };
  for (const auto& c : cases) {
    Settings s = read_print_settings(with(base_settings(), c.key, c.value));
    EXPECT_EQ(!validate_print_settings(s), c.valid) << c.key << " " << c.value.dump();
    if (!c.valid) {
      EXPECT_EQ(validate_print_settings(s), std::string(kInvalidPrintSettings));
    }
  }
  // 3 slots fails also where the layout does not use them; percent is checked for every mode.
  Json single = with(with(base_settings(), "layoutMode", "single"), "copiesPerSheet", 3);
  EXPECT_EQ(validate_print_settings(read_print_settings(single)), std::string(kInvalidPrintSettings));
  Json fit = with(base_settings(), "percent", 5);
  EXPECT_EQ(validate_print_settings(read_print_settings(fit)), std::string(kInvalidPrintSettings));
  // Ordered comparisons with NaN are false, so a test for below 10 or above 400 would accept it;
  // the check has to be one that NaN fails.
  Json nan = with(base_settings(), "percent", std::nan(""));
  EXPECT_TRUE(validate_print_settings(read_print_settings(nan)));
}

TEST(PrintSettingsValidation, CapsTheNumberOfSheetsBeforeBuildingThem) {
  // 200 pages × 999 copies would be 199,800 sheets: refused with its own message.
  Settings big = settings_of("single", 1, std::vector<std::uint32_t>(200, 1), 999, true, 1);
  EXPECT_EQ(count_print_sheets(big), 199800u);
  EXPECT_EQ(validate_print_settings(big), std::string(kTooManySheets));
  // Four pages to a sheet brings it under the cap.
  Settings packed = settings_of("multiple", 4, std::vector<std::uint32_t>(200, 1), 999, true, 1);
  // 200 pages at 4 a sheet are 50 sheets, and 50 * 999 = 49,950.
  EXPECT_EQ(count_print_sheets(packed), 49950u);
  EXPECT_EQ(validate_print_settings(packed), std::nullopt);
  // A page list of millions is refused without building anything.
  Settings huge = settings_of("single", 1, std::vector<std::uint32_t>(5000000, 1), 1, true, 1);
  EXPECT_EQ(validate_print_settings(huge), std::string(kTooManySheets));
}

TEST(SheetGeometry, FromDeviceUnits) {
  // The caps give dots per inch across and down, sheet width and height, left and top offset, then
  // printable width and height in device pixels. Millimetres are pixels * 25.4 / dpi: 4960 * 25.4
  // / 600 = 209.973, and 2480 pixels at 300 give the same. The comparison is exact, so reordering
  // the arithmetic could change a last digit and fail here.
  struct Case {
    DeviceCaps caps;
    std::vector<double> mm;  // width, height, left, top, printable width, printable height
    std::string error;
  } cases[] = {
      {{600, 600, 4960, 7016, 100, 100, 4760, 6816},
       {209.97333333333333, 297.0106666666667, 4.233333333333333, 4.233333333333333, 201.50666666666666, 288.544}, ""},
      // Each axis with its own resolution.
      {{300, 600, 2480, 7016, 50, 100, 2380, 6816}, {209.97333333333333, 297.0106666666667, 4.233333333333333,
                                                     4.233333333333333, 201.50666666666666, 288.544}, ""},
      {{600, 600, 4960, 7016, 0, 0, 4960, 7016}, {209.97333333333333, 297.0106666666667, 0, 0, 209.97333333333333,
                                                  297.0106666666667}, ""},
      {{600, 0, 4960, 7016, 100, 100, 4760, 6816}, {}, "The printer reported an invalid resolution."},
      {{600, 600, 4960, 7016, 100, 100, 4760, 0}, {}, "The printer reported an invalid paper size."},
      {{600, 600, 0, 7016, 100, 100, 4760, 6816}, {}, "The printer reported an invalid paper size."},
  };
  for (const auto& c : cases) {
    CapsDevice device(c.caps);
    try {
      SheetLayout l = read_paper_geometry(device);
      // Reached when nothing was thrown, so a case that expects an error fails here. A PrintError
      // in a good case is compared with the empty text below and fails too.
      ASSERT_TRUE(c.error.empty()) << c.error;
      EXPECT_EQ(l.width_mm, c.mm[0]);
      EXPECT_EQ(l.height_mm, c.mm[1]);
      EXPECT_EQ(l.left_mm, c.mm[2]);
      EXPECT_EQ(l.top_mm, c.mm[3]);
      EXPECT_EQ(l.printable_width_mm, c.mm[4]);
      EXPECT_EQ(l.printable_height_mm, c.mm[5]);
    } catch (const PrintError& e) {
      EXPECT_EQ(e.what(), c.error);
    }
  }
  CapsDevice device({600, 600, 4960, 7016, 100, 100, 4760, 6816});
  EXPECT_EQ(sheet_layout_json(read_paper_geometry(device)).dump(),
            R"({"widthMm":209.97333333333333,"heightMm":297.0106666666667,"leftMm":4.233333333333333,)"
            R"("topMm":4.233333333333333,"printableWidthMm":201.50666666666666,"printableHeightMm":288.544})");
}

TEST(SheetLayout, SheetsWithCopiesCollationAndBlankSides) {
  // With duplex 2 or 3 a blank side is added where a new copy would otherwise start on the back of
  // the last one. Collated, three sheets become 1|2|3|- for each copy. Uncollated, the pair of
  // front and back is what repeats: 1|2 twice, then 3|- twice. With two slots, five pages make
  // three sheets, and the blank fourth side is written "-,-".
  struct Case {
    Settings settings;
    std::string sheets;
  } cases[] = {
      {settings_of("single", 1, {1, 2, 3}, 2, true, 1), "1|2|3|1|2|3"},
      {settings_of("single", 1, {1, 2, 3}, 2, false, 1), "1|1|2|2|3|3"},
      {settings_of("single", 1, {1, 2, 3}, 2, true, 2), "1|2|3|-|1|2|3|-"},
      {settings_of("single", 1, {1, 2, 3}, 2, false, 2), "1|2|1|2|3|-|3|-"},
      {settings_of("single", 1, {1, 2, 3}, 2, false, 3), "1|2|1|2|3|-|3|-"},
      {settings_of("single", 4, {1, 2}, 1, true, 1), "1|2"},  // one slot per sheet
      {settings_of("multiple", 4, {1, 2, 3, 4, 5, 6}, 1, true, 1), "1,2,3,4|5,6,-,-"},
      {settings_of("repeat", 2, {5, 7}, 1, true, 1), "5,5|7,7"},
      {settings_of("multiple", 2, {1, 2, 3, 4, 5}, 2, true, 2), "1,2|3,4|5,-|-,-|1,2|3,4|5,-|-,-"},
      {settings_of("single", 1, {2, 2, 1}, 1, true, 1), "2|2|1"},  // duplicates and order kept
      {settings_of("multiple", 2, {3, 3, 1}, 1, true, 1), "3,3|1,-"},
  };
  for (const auto& c : cases) {
    auto sheets = build_print_sheets(c.settings);
    EXPECT_EQ(sheets_text(sheets), c.sheets);
    // count_print_sheets is given the settings and not this list, so the two are held to the same
    // number.
    EXPECT_EQ(sheets.size(), count_print_sheets(c.settings)) << c.sheets;
  }
}

TEST(SheetLayout, CellsFillThePrintableAreaWithGutters) {
  const SheetLayout portrait{210, 297, 5, 4.5, 200, 288};
  const SheetLayout landscape{297, 210, 4.5, 5, 288, 200};
  const SheetLayout square{200, 200, 0, 0, 200, 200};
  // The gutter is 4 mm. Two cells split the height of an upright sheet: (288 - 4) / 2 = 142, the
  // second at 4.5 + 142 + 4 = 150.5. Landscape does the same sideways, and a square sheet is
  // stacked like an upright one. Four cells run row by row, with the second column at 5 + 98 + 4 =
  // 107.
  struct Case {
    SheetLayout layout;
    std::uint32_t n;
    std::vector<std::vector<double>> cells;  // x, y, width, height
  } cases[] = {
      {portrait, 1, {{5, 4.5, 200, 288}}},
      {portrait, 2, {{5, 4.5, 200, 142}, {5, 150.5, 200, 142}}},
      {landscape, 2, {{4.5, 5, 142, 200}, {150.5, 5, 142, 200}}},
      {square, 2, {{0, 0, 200, 98}, {0, 102, 200, 98}}},
      {portrait, 4, {{5, 4.5, 98, 142}, {107, 4.5, 98, 142}, {5, 150.5, 98, 142}, {107, 150.5, 98, 142}}},
  };
  for (const auto& c : cases) {
    auto cells = sheet_cells(c.layout, c.n);
    // An ASSERT, so that the indexing below cannot run past a list of another length.
    ASSERT_EQ(cells.size(), c.cells.size());
    for (std::size_t k = 0; k < cells.size(); ++k) {
      EXPECT_DOUBLE_EQ(cells[k].x, c.cells[k][0]) << c.n << " cell " << k;
      EXPECT_DOUBLE_EQ(cells[k].y, c.cells[k][1]) << c.n << " cell " << k;
      EXPECT_DOUBLE_EQ(cells[k].width, c.cells[k][2]) << c.n << " cell " << k;
      EXPECT_DOUBLE_EQ(cells[k].height, c.cells[k][3]) << c.n << " cell " << k;
    }
  }
}

TEST(SheetLayout, PlacementByScaleMode) {
  const SheetCell cell{10, 20, 100, 200};
  // The page is scaled, then centred in the cell. Fit enlarges 50 by 50 by min(100 / 50, 200 / 50)
  // = 2, so y = 20 + (200 - 100) / 2 = 70. Shrink caps the factor at 1, so x = 10 + (100 - 50) / 2
  // = 35. Actual keeps the width of 400, so x = 10 + (100 - 400) / 2 = -140. Custom at 400 percent
  // makes 200 by 200, so x = 10 + (100 - 200) / 2 = -40.
  struct Case {
    double pw, ph;
    std::string scale;
    double percent;
    std::vector<double> at;  // x, y, width, height
  } cases[] = {
      {50, 50, "fit", 100, {10, 70, 100, 100}},
      {50, 50, "nonsense", 100, {10, 70, 100, 100}},    // an unknown mode places like "fit"
      {50, 50, "shrink", 100, {35, 95, 50, 50}},        // never enlarges
      {400, 400, "shrink", 100, {10, 70, 100, 100}},
      {400, 100, "actual", 100, {-140, 70, 400, 100}},  // 1:1, overflowing equally
      {50, 50, "custom", 400, {-40, 20, 200, 200}},     // negative offsets from the cell's corner
  };
  for (const auto& c : cases) {
    PagePlacement p = place_page_in_cell(cell, c.pw, c.ph, c.scale, c.percent);
    EXPECT_DOUBLE_EQ(p.x, c.at[0]) << c.scale;
    EXPECT_DOUBLE_EQ(p.y, c.at[1]) << c.scale;
    EXPECT_DOUBLE_EQ(p.width, c.at[2]) << c.scale;
    EXPECT_DOUBLE_EQ(p.height, c.at[3]) << c.scale;
  }
}

TEST(SheetLayout, RasterSizesAt600DotsPerInch) {
  // At 300 the sides round to the nearest pixel: 297 mm is 3507.87 and gives 3508. The low cases
  // use half that resolution and drop the fraction, so 1753.9 gives 1753 and 0.1 mm gives 0: an
  // empty raster is a possible answer. At 600 the fraction is dropped too. There 297 by 420 mm
  // would be near 69.6 million pixels, and is scaled by the square root of 36 / 69.6, about 0.719,
  // to 5045 by 7135.
  struct Case {
    double w, h;
    std::uint32_t resolution;
    bool low;
    RasterSize pixels;
  } cases[] = {
      {210, 297, 300, false, {2480, 3508}}, {210, 297, 600, false, {4960, 7015}}, {210, 297, 300, true, {1240, 1753}},
      {297, 420, 300, false, {3508, 4961}}, {297, 420, 600, false, {5045, 7135}}, {0.1, 0.1, 300, true, {0, 0}},
      {0.1, 0.1, 300, false, {1, 1}},
      // Long-side limit at 300: 6000 pixels.
      {100, 1000, 300, false, {600, 6000}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(print_render_size(c.w, c.h, 600, 600, c.resolution, c.low), c.pixels)
        << c.w << "x" << c.h << " at " << c.resolution << (c.low ? " low" : "");
  }
  // The unrounded area never exceeds 36,000,000 pixels.
  RasterSize big = print_render_size(841, 1189, 600, 600, 600, false);
  // At 600 this sheet would have about 558 million pixels. Dropping the fractions keeps the
  // product from rising above the limit after scaling.
  EXPECT_LE(double(big.width) * big.height, 36000000.0);
}

TEST(PrintJobArithmetic, GreyPixelsAndDeviceUnits) {
  std::vector<std::uint8_t> px = {0, 0, 255, 7, 255, 255, 255, 9, 255, 0, 0, 0};  // red, white, blue (BGRx)
  make_grey(px);
  // Red gives 0.299 * 255 = 76 and blue 0.114 * 255 = 29, rounded; the fourth byte of each pixel
  // stays as it was.
  EXPECT_EQ(px, (std::vector<std::uint8_t>{76, 76, 76, 7, 255, 255, 255, 9, 29, 29, 29, 0}));
  EXPECT_EQ(mm_to_device(25.4, 600), 600);
  EXPECT_EQ(mm_to_device(0.5 * 25.4 / 600, 600), 1);    // half rounds away from zero
  EXPECT_EQ(mm_to_device(-0.5 * 25.4 / 600, 600), -1);
  // Converting a NaN or too large a double to int is undefined in C++, so these inputs have fixed
  // answers: 0 for NaN, and the nearest int limit for the others.
  EXPECT_EQ(mm_to_device(std::nan(""), 600), 0);
  EXPECT_EQ(mm_to_device(1e12, 600), 2147483647);
  EXPECT_EQ(mm_to_device(-1e12, 600), -2147483647 - 1);
}

TEST(PrinterStatus, FromQueueStateAndReasons) {
  // The states are IPP's: 3 idle, 4 processing, 5 stopped. The reasons are one comma-separated
  // text, and rank decides rather than position: offline, then paper-out, then error. A jam listed
  // ahead of media-needed therefore still gives paper-out, while low toner leaves the printer
  // ready.
  struct Case {
    int state;
    const char* reasons;
    const char* status;
  } cases[] = {
      {3, "none", "ready"},
      {4, "", "ready"},
      {5, "paused", "offline"},  // a stopped queue prints nothing
      {3, "offline-report", "offline"},
      {3, "offline-report,media-empty-error", "offline"},  // offline wins
      {3, "media-empty-error,toner-low-warning", "paper-out"},
      {3, "media-needed", "paper-out"},
      {3, "media-jam-error,media-needed-warning", "paper-out"},  // paper-out before error
      {3, "cover-open-error", "error"},
      {3, "toner-low-warning,other-report", "ready"},
  };
  for (const auto& c : cases) EXPECT_EQ(cups_printer_status(c.state, c.reasons), c.status) << c.reasons;
}
