// The calling-window check of every print command: the one window allowed to use the command,
// and the fixed text that refuses any other caller.
#pragma once

#include <optional>
#include <string>

#include "src/lib/command.h"

namespace zarvo {

inline constexpr const char* kDocumentWindow = "main";
inline constexpr const char* kPrintWindow = "print-preview";

inline constexpr const char* kRefuseOpenPreview = "Print requests must come from the document window";
inline constexpr const char* kRefusePrepareData = "Only the document window can prepare print data";
inline constexpr const char* kRefuseDocumentInfo = "Only the print window can read this document.";
inline constexpr const char* kRefuseTakeJob = "Print data is only available to Print Preview";
inline constexpr const char* kRefuseClosePreview = "Only Print Preview can close itself";
inline constexpr const char* kRefuseTheme = "Only Print Preview may configure its theme";
inline constexpr const char* kRefusePrintWindowOnly = "Only the print window can use this command.";

// The refusal when the call does not come from `window`; nullopt when it does.
inline std::optional<CommandResult> refuse_unless(const CommandContext& ctx, const char* window, const char* text) {
  if (ctx.call.window == window) return std::nullopt;
  return CommandResult::fail(text);
}

}  // namespace zarvo
