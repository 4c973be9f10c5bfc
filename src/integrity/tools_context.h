// What the tool-file check takes from outside: the inventory text and where the tool folders are.
// The program uses production_tools_context(); tests build their own.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace zarvo::integrity {

using FolderLookup = std::function<std::optional<std::filesystem::path>()>;

struct ToolsContext {
  std::string inventory_text;           // the compiled tool inventory
  FolderLookup program_folder;          // the folder of the running executable
  FolderLookup resource_folder;         // the shell's resource folder, when it reports one
  FolderLookup office_component_folder; // the installed office component's folder (need not exist)
  FolderLookup locate_office;           // an office suite's launcher, ".../program/soffice", or none
};

// The compiled inventory; the running program's folder; no resource folder (the shell keeps its
// resources inside the program); the conversion back-end's component folder and office locator.
ToolsContext production_tools_context();

}  // namespace zarvo::integrity
