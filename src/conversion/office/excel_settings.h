// Spreadsheet page settings that travel with an Office conversion.
#pragma once

#include <optional>
#include <string>

#include "src/lib/command.h"

namespace zarvo {

struct ExcelSettings {
  std::string page_size;    // "source", "A4", "Letter"
  std::string orientation;  // "source", "portrait", "landscape"
  std::string scale;        // "source", "sheet", "width"
};

// Reads the optional record argument: an object with the three string fields (other keys ignored)
// or an array of exactly three strings in field order. Absent or null gives none. Throws ArgError.
std::optional<ExcelSettings> read_excel_settings(Args& args, const std::string& key);

// Every word is one of its field's allowed words (case-sensitive).
bool excel_settings_valid(const ExcelSettings& settings);

// True unless all three fields are exactly "source".
bool needs_spreadsheet_layout(const ExcelSettings& settings);

// {"pageSize":…,"orientation":…,"scale":…}, compact, in this key order.
std::string excel_settings_json(const ExcelSettings& settings);

}  // namespace zarvo
