// The four tools and their checks: the office suite, the Java runtime, the PDF/A validator and
// the fixed webview runtime, each verified against its inventory list with progress to the page
// ("tool-integrity-progress").
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "integrity/tool_inventory.h"
#include "integrity/tool_status.h"
#include "integrity/tools_context.h"
#include "lib/app_handle.h"

namespace zarvo::integrity {

inline constexpr const char* kOfficeToolName = "Document conversion tools";
inline constexpr const char* kProgressEvent = "tool-integrity-progress";

// The first of "<program folder>/<name>" and "<resource folder>/<name>" that exists (links
// followed); the first candidate when none does.
std::filesystem::path resolve_tool_folder(const ToolsContext& context, const std::string& name);

// Sends "tool-integrity-progress" {name, done, total} to every window.
void emit_tool_progress(AppHandle& app, const std::string& name, std::uint64_t done, std::uint64_t total);

// The office tool: the installed component when its folder exists, else the root of the office
// suite the locator finds, else "libreoffice" beside the program; checked with the office list.
ToolStatus check_office_tool(AppHandle& app, const ToolsContext& context);

// One of the other tools, with repair "installer" and progress under its display name.
ToolStatus check_tool_folder(AppHandle& app, const std::string& id, const std::string& name,
                             const std::filesystem::path& folder, const std::vector<Entry>& entries);

// The four statuses in the order office, java, pdfa, webview.
std::vector<ToolStatus> inspect_tools(AppHandle& app, const ToolsContext& context);

}  // namespace zarvo::integrity
