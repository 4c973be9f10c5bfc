// The four tools and their checks: the office suite, the Java runtime, the PDF/A validator and
// the fixed webview runtime, each verified against its inventory list with progress to the page
// ("tool-integrity-progress").
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "src/integrity/tool_inventory.h"
#include "src/integrity/tool_status.h"
#include "src/integrity/tools_context.h"
#include "src/lib/app_handle.h"

namespace zarvo::integrity {

inline constexpr const char* kOfficeToolName = "Document conversion tools";
inline constexpr const char* kProgressEvent = "tool-integrity-progress";

// The first of "<program folder>/<name>" and "<resource folder>/<name>" that exists (links
// followed); the first candidate when none does.
std::filesystem::path resolve_tool_folder(const ToolsContext& context, const std::string& name);

// Sends "tool-integrity-progress" {name, done, total} to every window.
void emit_tool_progress(AppHandle& app, const std::string& name, std::uint64_t done, std::uint64_t total);

// Every check below reports a tool with no file to check at all as "missing": nothing vouches for
// it, so it is never "ready".
//
// The office tool: the installed component when its folder exists, checked with the office list;
// else the office suite the locator finds: the system's suite against the digests dpkg recorded
// for the packages that installed files in its folder, any other suite with the office list; else
// "libreoffice" beside the program with the office list.
ToolStatus check_office_tool(AppHandle& app, const ToolsContext& context);

// One of the other tools in a folder beside the program, with repair "installer" and progress
// under its display name.
ToolStatus check_tool_folder(AppHandle& app, const std::string& id, const std::string& name,
                             const std::filesystem::path& folder, const std::vector<Entry>& entries);

// java, pdfa or webview: the folder beside the program when the inventory lists files for it, else
// the system's packages the program runs that tool from (the packages with files in the Java
// home, those that installed the WebKitGTK libraries), checked against dpkg's digests.
ToolStatus check_system_tool(AppHandle& app, const ToolsContext& context, const std::string& id,
                             const std::string& name, const std::filesystem::path& folder,
                             const std::vector<Entry>& entries);

// The four statuses in the order office, java, pdfa, webview.
std::vector<ToolStatus> inspect_tools(AppHandle& app, const ToolsContext& context);

}  // namespace zarvo::integrity
