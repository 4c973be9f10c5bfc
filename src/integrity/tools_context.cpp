#include "integrity/tools_context.h"

#include "conversion/office/office_component_folder.h"
#include "conversion/office/office_locator.h"
#include "integrity/tool_inventory.h"

namespace zarvo::integrity {

ToolsContext production_tools_context() {
  ToolsContext context;
  context.inventory_text = kCompiledToolInventory;
  context.program_folder = [] { return zarvo::program_folder(); };
  context.resource_folder = [] { return std::optional<std::filesystem::path>(); };
  context.office_component_folder = [] { return zarvo::office_component_folder(); };
  context.locate_office = [] { return zarvo::locate_libreoffice(); };
  return context;
}

}  // namespace zarvo::integrity
