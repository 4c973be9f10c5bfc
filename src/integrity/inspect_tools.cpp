#include "integrity/inspect_tools.h"

#include <sys/stat.h>

#include "integrity/verify_tool_entries.h"

namespace zarvo::integrity {

namespace fs = std::filesystem;

namespace {

bool exists_following_links(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

struct OtherTool {
  const char* id;
  const char* name;
  const char* folder;
};

constexpr OtherTool kOtherTools[] = {
    {"java", "PDF/A runtime", "java"},
    {"pdfa", "PDF/A validation tools", "veraPDF-1.30.3"},
    {"webview", "PDF display runtime", "webview2-fixed"},
};

}  // namespace

fs::path resolve_tool_folder(const ToolsContext& context, const std::string& name) {
  std::vector<fs::path> candidates;
  auto program = context.program_folder ? context.program_folder() : std::nullopt;
  candidates.push_back(program ? *program / name : fs::path(name));
  if (context.resource_folder) {
    if (auto resources = context.resource_folder()) candidates.push_back(*resources / name);
  }
  for (const fs::path& candidate : candidates) {
    if (exists_following_links(candidate)) return candidate;
  }
  return candidates.front();
}

void emit_tool_progress(AppHandle& app, const std::string& name, std::uint64_t done, std::uint64_t total) {
  try {
    app.emit_all(kProgressEvent, nlohmann::json{{"name", name}, {"done", done}, {"total", total}});
  } catch (...) {
    // A progress event that cannot be sent is dropped.
  }
}

ToolStatus check_office_tool(AppHandle& app, const ToolsContext& context) {
  const ToolInventory inventory = parse_tool_inventory(context.inventory_text);
  fs::path folder;
  auto component = context.office_component_folder ? context.office_component_folder() : std::nullopt;
  if (component && exists_following_links(*component)) {
    folder = *component;
  } else if (auto launcher = context.locate_office ? context.locate_office() : std::nullopt;
             launcher && launcher->has_parent_path() && launcher->parent_path().has_parent_path()) {
    folder = launcher->parent_path().parent_path();
  } else {
    folder = resolve_tool_folder(context, "libreoffice");
  }
  return verify_tool_entries("office", kOfficeToolName, folder, tool_list(inventory, "office"), "office",
                             [&app](std::uint64_t done, std::uint64_t total) {
                               emit_tool_progress(app, kOfficeToolName, done, total);
                             });
}

ToolStatus check_tool_folder(AppHandle& app, const std::string& id, const std::string& name, const fs::path& folder,
                             const std::vector<Entry>& entries) {
  return verify_tool_entries(id, name, folder, entries, "installer",
                             [&app, &name](std::uint64_t done, std::uint64_t total) {
                               emit_tool_progress(app, name, done, total);
                             });
}

std::vector<ToolStatus> inspect_tools(AppHandle& app, const ToolsContext& context) {
  const ToolInventory inventory = parse_tool_inventory(context.inventory_text);
  std::vector<ToolStatus> statuses;
  statuses.push_back(check_office_tool(app, context));
  for (const OtherTool& tool : kOtherTools) {
    statuses.push_back(check_tool_folder(app, tool.id, tool.name, resolve_tool_folder(context, tool.folder),
                                         tool_list(inventory, tool.id)));
  }
  return statuses;
}

}  // namespace zarvo::integrity
