/*
 * Reads print settings from JSON, counts the sheets they give and decides whether they are
 * acceptable. One table of field names drives the reading: the object form looks each name up, the
 * array form uses the index as position, and both hand the value to the same per-field reader.
 * Reading checks types, integer ranges and layout names and throws at the first mismatch. Whether
 * the values make sense for printing is left to the validation, which returns a message instead of
 * throwing.
 */
#include "src/native_print/print_settings.h"

#include <cmath>
#include <limits>
#include <stdexcept>

#include "src/lib/quoted_value.h"

namespace zarvo {

namespace {

using Json = nlohmann::json;

[[noreturn]] void invalid_type(const Json& v, const std::string& expected) {
  throw std::invalid_argument("invalid type: " + describe_json(v) + ", expected " + expected);
}

// A JSON integer (never a number with a fraction or an exponent) within [lo, hi].
template <typename T>
T read_integer(const Json& v, const char* type_name) {
  if (!v.is_number_integer() && !v.is_number_unsigned()) invalid_type(v, type_name);
  bool in_range;
  // Unsigned values are compared as unsigned, because one above the signed 64-bit maximum would
  // turn negative if read as signed. For u32, -1 takes the other branch and fails the lower bound
  // 0; for i16, 40000 fails here against 32767.
  if (v.is_number_unsigned()) {
    in_range = v.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<T>::max());
  } else {
    const auto n = v.get<std::int64_t>();
    in_range = n >= static_cast<std::int64_t>(std::numeric_limits<T>::min()) &&
               n <= static_cast<std::int64_t>(std::numeric_limits<T>::max());
  }
  if (!in_range) throw std::invalid_argument("invalid value: integer `" + v.dump() + "`, expected " + type_name);
  // The value is known to fit T by now, so the detour through 64 signed bits loses nothing for the
  // i16 and u32 used here.
  return static_cast<T>(v.is_number_unsigned() ? static_cast<std::int64_t>(v.get<std::uint64_t>()) : v.get<std::int64_t>());
}

std::int16_t read_i16(const Json& v) { return read_integer<std::int16_t>(v, "i16"); }
std::uint32_t read_u32(const Json& v) { return read_integer<std::uint32_t>(v, "u32"); }

bool read_bool(const Json& v) {
  if (!v.is_boolean()) invalid_type(v, "a boolean");
  return v.get<bool>();
}

std::string read_text(const Json& v) {
  if (!v.is_string()) invalid_type(v, "a string");
  return v.get<std::string>();
}

// Whole numbers are accepted too: 100 reads as 100.0.
double read_double(const Json& v) {
  if (!v.is_number()) invalid_type(v, "f64");
  return v.get<double>();
}

// Accepts the bare name or an object whose single key is the name with a null value, so "single"
// and {"single": null} mean the same. Names are compared exactly, including case.
LayoutMode read_layout_mode(const Json& v) {
  std::string name;
  if (v.is_string()) {
    name = v.get<std::string>();
  } else if (v.is_object() && v.size() == 1 && v.begin().value().is_null()) {
    name = v.begin().key();
  } else {
    invalid_type(v, "enum LayoutMode");
  }
  if (name == "single") return LayoutMode::Single;
  if (name == "repeat") return LayoutMode::Repeat;
  if (name == "multiple") return LayoutMode::Multiple;
  throw std::invalid_argument("unknown variant " + quoted_name(name) + ", expected one of `single`, `repeat`, `multiple`");
}

// One bad element refuses the whole list. Order and duplicates are kept, and the numbers are not
// compared with a document here.
std::vector<std::uint32_t> read_pages(const Json& v) {
  if (!v.is_array()) invalid_type(v, "a sequence");
  std::vector<std::uint32_t> pages;
  pages.reserve(v.size());
  for (const Json& e : v) pages.push_back(read_u32(e));
  return pages;
}

// Field names in their declared order; the array form reads them by position.
const char* const kFields[] = {"printer", "paper",         "landscape",  "color",   "duplex",
                               "tray",    "scale",         "percent",    "copies",  "copiesPerSheet",
                               "layoutMode", "collate",    "pages",      "resolutionDpi"};
constexpr std::size_t kFieldCount = std::size(kFields);

// Reads one field; `v` null only where the field may be absent or null.
void read_field(Settings& s, std::size_t index, const Json& v) {
  // The case numbers are positions in kFields and must move with it. There is no default case, so
  // a name added to the table without a case here would be read and silently dropped.
  switch (index) {
    case 0: s.printer = read_text(v); break;
    case 1: s.paper = read_i16(v); break;
    case 2: s.landscape = read_bool(v); break;
    case 3: s.color = read_bool(v); break;
    case 4: s.duplex = read_i16(v); break;
    case 5:
      // Only the tray takes null; for the other fields null is a wrong type, even for those that
      // may be left out.
      if (v.is_null()) s.tray.reset();
      else s.tray = read_i16(v);
      break;
    case 6: s.scale = read_text(v); break;
    case 7: s.percent = read_double(v); break;
    case 8: s.copies = read_u32(v); break;
    case 9: s.copies_per_sheet = read_u32(v); break;
    case 10: s.layout_mode = read_layout_mode(v); break;
    case 11: s.collate = read_bool(v); break;
    case 12: s.pages = read_pages(v); break;
    case 13: s.resolution_dpi = read_u32(v); break;
  }
}

// Fields that may be left out, with the value they then take.
bool has_default(std::size_t index) { return index == 5 || index == 9 || index == 10 || index == 13; }

}  // namespace

Settings read_print_settings(const Json& value) {
  Settings s;  // the fields that may be left out hold their defaults
  if (value.is_object()) {
    for (std::size_t i = 0; i < kFieldCount; ++i) {
      // Keys outside the table are ignored, and fields are read in table order, so the first
      // missing or wrong one decides the message.
      auto it = value.find(kFields[i]);
      if (it == value.end()) {
        if (!has_default(i)) throw std::invalid_argument(std::string("missing field `") + kFields[i] + "`");
        continue;
      }
      read_field(s, i, *it);
    }
    return s;
  }
  if (value.is_array()) {
    // With 13 values the last field, resolutionDpi, is the one left out and stays 300. The other
    // optional fields need a value at their position, which for the tray may be null.
    if (value.size() != 13 && value.size() != 14)
      throw std::invalid_argument("invalid length " + std::to_string(value.size()) +
                                  ", expected struct Settings with 13 or 14 elements");
    for (std::size_t i = 0; i < value.size(); ++i) read_field(s, i, value[i]);
    return s;
  }
  invalid_type(value, "struct Settings");
}

std::uint64_t count_print_sheets(const Settings& settings) {
  const std::uint64_t pages = settings.pages.size();
  // Zero counts as one, so the division below is defined even for settings that were not
  // validated.
  const std::uint64_t per_sheet = settings.copies_per_sheet == 0 ? 1 : settings.copies_per_sheet;
  // Only Multiple puts several pages on a sheet, rounded up: 5 pages at 2 per sheet give (5 + 1) /
  // 2 = 3. Printed two-sided, 3 becomes 4, and 3 copies then count 12.
  const std::uint64_t base =
      settings.layout_mode == LayoutMode::Multiple ? (pages + per_sheet - 1) / per_sheet : pages;
  const bool two_sided = settings.duplex != 1;
  // Two-sided jobs add one blank sheet per copy when a copy (or its last group) is odd.
  const std::uint64_t per_copy = base + (two_sided && base % 2 == 1 ? 1 : 0);
  // Tested by division, because the product itself would wrap and could look like a small job.
  if (settings.copies != 0 && per_copy > std::numeric_limits<std::uint64_t>::max() / settings.copies)
    return std::numeric_limits<std::uint64_t>::max();
  return per_copy * settings.copies;
}

std::optional<std::string> validate_print_settings(const Settings& s) {
  // The percentage must be in range for each scale mode, not just "custom". Page numbers are not
  // checked, since the document's length is not known here.
  const bool valid =
      !s.printer.empty() && s.printer.find('\0') == std::string::npos && !s.pages.empty() &&
      (s.resolution_dpi == 150 || s.resolution_dpi == 300 || s.resolution_dpi == 600) && s.copies >= 1 &&
      s.copies <= 999 && (s.copies_per_sheet == 1 || s.copies_per_sheet == 2 || s.copies_per_sheet == 4) &&
      (s.duplex == 1 || s.duplex == 2 || s.duplex == 3) &&
      (s.scale == "fit" || s.scale == "actual" || s.scale == "shrink" || s.scale == "custom") &&
      std::isfinite(s.percent) && s.percent >= 10 && s.percent <= 400;
  // Decided before counting, so copies are within 1 to 999 below. At 999 copies, 100 one-sided
  // pages give 99,900 sheets and pass, while 101 give 100,899 and are refused.
  if (!valid) return std::string(kInvalidPrintSettings);
  // The sheet list is built in memory: a job that would need more sheets than any printer run
  // sensibly takes is refused before anything is allocated for it.
  if (count_print_sheets(s) > kMaxPrintSheets) return std::string(kTooManySheets);
  return std::nullopt;
}

}  // namespace zarvo
