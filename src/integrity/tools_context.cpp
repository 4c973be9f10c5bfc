/*
 * Wires the integrity checks to the real system: the compiled inventory, dpkg's records and the
 * program's own locators. The lookups are stored as functions, so each runs when a check calls it
 * and not when the context is built.
 */
#include "src/integrity/tools_context.h"

#include "src/conversion/office/office_component_folder.h"
#include "src/conversion/office/office_locator.h"
#include "src/conversion/pdfa/pdfa_runtime.h"
#include "src/integrity/tool_inventory.h"
#include "src/platform/loaded_libraries.h"

namespace zarvo::integrity {

ToolsContext production_tools_context() {
  ToolsContext context;
  context.inventory_text = kCompiledToolInventory;
  context.program_folder = [] { return zarvo::program_folder(); };
  // Always empty, so resolve_tool_folder has only the program folder to try.
  context.resource_folder = [] { return std::optional<std::filesystem::path>(); };
  context.office_component_folder = [] { return zarvo::office_component_folder(); };
  context.locate_office = [] { return zarvo::locate_libreoffice(); };
  context.package_info_dir = "/var/lib/dpkg/info";
  context.package_root = "/";
  context.java_home = []() -> std::optional<std::filesystem::path> {
    // The launcher's real file lies in "<home>/bin/java".
    auto java = zarvo::locate_java();
    if (!java) return std::nullopt;
    std::error_code error;
    // Links must be resolved first: a link "/usr/bin/java" would otherwise give "/usr" as the
    // home.
    const std::filesystem::path real = std::filesystem::canonical(*java, error);
    if (error || !real.has_parent_path() || !real.parent_path().has_parent_path()) return std::nullopt;
    // For example, "/opt/jdk/bin/java" gives "/opt/jdk".
    return real.parent_path().parent_path();
  };
  context.webview_libraries = [] {
    return platform::loaded_libraries({"libwebkit2gtk-4.1.so", "libjavascriptcoregtk-4.1.so"});
  };
  return context;
}

}  // namespace zarvo::integrity
