// PDF to PDF/A-2b with the office suite, accepted only when the PDF/A validator passes it.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "src/conversion/limits.h"
#include "src/conversion/outcome.h"
#include "src/lib/command.h"
#include "src/lib/managed_states.h"

namespace zarvo {

inline constexpr const char* kPdfaExportFilter =
    "pdf:draw_pdf_Export:{\"SelectPdfVersion\":{\"type\":\"long\",\"value\":\"2\"},"
    "\"UseLosslessCompression\":{\"type\":\"boolean\",\"value\":\"true\"},"
    "\"ExportBookmarks\":{\"type\":\"boolean\",\"value\":\"true\"}}";
inline constexpr const char* kPdfaNotCompliant =
    "The converted file did not pass PDF/A-2b validation. No output was saved.";

// The text holds isCompliant="true" (exact bytes).
bool has_compliant_flag(std::string_view text);

// Judges the validator's XML report by the attributes of its first "<validationReport" element.
bool report_passes(std::string_view report);

Outcome<Bytes> convert_pdf_to_pdfa(const std::filesystem::path& soffice_path, const std::filesystem::path& java_path,
                                   const std::filesystem::path& jar_path, Bytes bytes, CancelFlag cancel,
                                   const ConversionLimits& limits = kConversionLimits);

Status validate_pdfa_2b(const std::filesystem::path& java_path, const std::filesystem::path& jar_path,
                        const std::filesystem::path& pdf, const std::filesystem::path& work_folder,
                        const CancelFlag& cancel, const ConversionLimits& limits = kConversionLimits);

}  // namespace zarvo
