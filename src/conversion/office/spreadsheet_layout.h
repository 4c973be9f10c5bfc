// Spreadsheet export with the page settings the user chose, through the office suite's listener
// and a worker script run by the suite's Python.
#pragma once

#include <filesystem>
#include <string>

#include "src/conversion/limits.h"
#include "src/conversion/office/excel_settings.h"
#include "src/conversion/outcome.h"
#include "src/lib/command.h"
#include "src/lib/managed_states.h"

namespace zarvo {

// The worker script's text, written to "calc_export.py" in the work folder.
extern const char* const kCalcExportScript;

// "zarvo_calc_" + a random version-4 UUID as 32 lower-case hexadecimal digits.
std::string new_calc_pipe_name();

// Exports the workbook at `input` with the settings applied to every visible sheet. Answers the PDF
// bytes or a message; no child of the conversion is left running after any answer.
Outcome<Bytes> convert_spreadsheet_with_layout(const std::filesystem::path& launcher, const std::filesystem::path& input,
                                               const std::filesystem::path& profile,
                                               const std::filesystem::path& work_folder,
                                               const ExcelSettings& settings, const CancelFlag& cancel,
                                               const ConversionLimits& limits = kConversionLimits);

}  // namespace zarvo
