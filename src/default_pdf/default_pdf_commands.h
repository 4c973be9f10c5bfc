// Bodies of the default PDF application commands; each is defined in the file of its name.
#pragma once

#include "src/lib/command.h"

namespace zarvo {

CommandResult pdf_default_status(CommandContext& ctx);
CommandResult open_pdf_default_settings(CommandContext& ctx);

// The text answered when the check ends abnormally.
inline constexpr const char* kDefaultPdfCheckFailed = "DEFAULT_PDF_CHECK_FAILED";

}  // namespace zarvo
