// What the tool-file check takes from outside: the inventory text and where the tool folders are.
// The program uses production_tools_context(); tests build their own.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zarvo::integrity {

using FolderLookup = std::function<std::optional<std::filesystem::path>()>;

using PathsLookup = std::function<std::vector<std::filesystem::path>()>;

struct ToolsContext {
  std::string inventory_text;           // the compiled tool inventory
  FolderLookup program_folder;          // the folder of the running executable
  FolderLookup resource_folder;         // the shell's resource folder, when it reports one
  FolderLookup office_component_folder; // the installed office component's folder (need not exist)
  FolderLookup locate_office;           // an office suite's launcher, ".../program/soffice", or none

  // The system's packages, for the tools the program takes from the system rather than from a
  // folder beside it: dpkg's info folder and the root its recorded paths start at. An empty info
  // folder leaves the system's packages out. The two lookups below answer paths as dpkg records
  // them (below the root).
  std::filesystem::path package_info_dir;
  std::filesystem::path package_root;
  FolderLookup java_home;               // the Java runtime the PDF/A check runs on, or none
  PathsLookup webview_libraries;        // the WebKitGTK libraries the program runs on
};

// The compiled inventory; the running program's folder; no resource folder (the shell keeps its
// resources inside the program); the conversion back-end's component folder and office locator;
// dpkg's records in /var/lib/dpkg/info; the Java runtime of the PDF/A check; the WebKitGTK
// libraries loaded into this process.
ToolsContext production_tools_context();

}  // namespace zarvo::integrity
