// Office documents to PDF with the headless office suite.
#pragma once

#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "src/conversion/limits.h"
#include "src/conversion/office/excel_settings.h"
#include "src/conversion/outcome.h"
#include "src/lib/command.h"
#include "src/lib/managed_states.h"

namespace zarvo {

inline constexpr const char* kUnsupportedOfficeFile = "Unsupported Office file";

// The extension of the name's last component as written, when it is one of doc, docx, odt, xls,
// xlsx, ods, ppt, pptx, odp (ASCII case ignored); else "Unsupported Office file".
Outcome<std::string> office_extension(const std::string& name);

// "Unable to start LibreOffice: " + the start error's display text.
std::string libreoffice_start_error(const std::exception& error);
// "No PDF was produced. The document may be damaged or password-protected."
std::string office_no_pdf_error();

// The private profile's registrymodifications.xcu (highest macro security, no format warning).
extern const char* const kOfficeProfileSettings;

// Converts one document with the office suite whose launcher this is, in a work folder of its own
// with a private profile. Answers the PDF bytes or a message.
Outcome<Bytes> convert_office_to_pdf(const std::filesystem::path& launcher, const std::string& name, const Bytes& bytes,
                                     const CancelFlag& cancel, const std::optional<ExcelSettings>& settings,
                                     const ConversionLimits& limits = kConversionLimits);

// The arguments every start of the office suite begins with: the private profile (as a file URL),
// headless, no logo, no start document, no restore.
std::vector<std::string> headless_office_args(const std::string& profile_url);

// Environment settings for an office suite child: its temporary files go into the work folder.
std::vector<std::pair<std::string, std::string>> office_child_env(const std::filesystem::path& work_folder);

}  // namespace zarvo
