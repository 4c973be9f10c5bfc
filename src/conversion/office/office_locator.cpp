/*
 * Finds an office suite by walking an ordered list of folders and taking the first that has the
 * needed program files and a matching Python. OfficeSearch carries both the candidates and the
 * system paths, so a caller can point the whole search elsewhere. File queries here use error
 * codes or plain tests, and a failed one makes a candidate drop out instead of ending the search.
 */
#include "src/conversion/office/office_locator.h"

#include "src/conversion/office/office_component_folder.h"
#include "src/conversion/process/files.h"

namespace zarvo {

namespace fs = std::filesystem;

std::optional<fs::path> program_folder() {
  std::error_code ec;
  // On Linux this link names the running executable itself, so the result does not depend on the
  // working directory or on how the program was started.
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec || !exe.has_parent_path()) return std::nullopt;
  return exe.parent_path();
}

std::optional<fs::path> resource_folder() { return program_folder(); }

OfficeSearch OfficeSearch::system_defaults() {
  OfficeSearch search;
  search.system_folder = "/usr/lib/libreoffice";
  search.system_python = "/usr/bin/python3";
  search.system_uno_module = "/usr/lib/python3/dist-packages/uno.py";
  return search;
}

OfficeSearch OfficeSearch::standard() {
  OfficeSearch search = system_defaults();
  // Order is priority: an installed component wins over a suite beside the program, and the
  // system's installation comes last.
  if (auto component = office_component_folder()) search.candidates.push_back(*component);
  if (auto folder = program_folder()) search.candidates.push_back(*folder / "libreoffice");
  if (auto folder = resource_folder()) search.candidates.push_back(*folder / "libreoffice");
  search.candidates.push_back(search.system_folder);
  return search;
}

std::optional<fs::path> office_python_for(const fs::path& launcher, const OfficeSearch& search) {
  if (!launcher.has_parent_path()) return std::nullopt;
  fs::path program = launcher.parent_path();
  // A Python bundled with the suite is preferred, even for the system's installation.
  if (is_existing_file(program / "python")) return program / "python";
  std::error_code ec;
  // The folders are compared by file identity, not by text, so a launcher reached through a
  // symbolic link still counts as the system's. For "/usr/lib/libreoffice/program/soffice" without
  // a bundled Python, the answer is "/usr/bin/python3", provided that it and the uno module exist.
  if (!search.system_folder.empty() && fs::equivalent(program, search.system_folder / "program", ec) && !ec &&
      is_existing_file(search.system_python) && is_existing_file(search.system_uno_module))
    return search.system_python;
  return std::nullopt;
}

std::optional<fs::path> locate_libreoffice(const OfficeSearch& search) {
  for (const fs::path& candidate : search.candidates) {
    fs::path launcher = candidate / "program/soffice";
    fs::path program = launcher.parent_path();
    bool complete = true;
    for (const char* name : {"soffice", "soffice.bin", "libmergedlo.so", "fundamentalrc"})
      complete = complete && is_existing_file(program / name);
    // Passing the same search on keeps the Python test tied to the system paths of this search,
    // not to the defaults.
    if (complete && office_python_for(launcher, search)) return launcher;
  }
  return std::nullopt;
}

bool office_available() { return locate_libreoffice().has_value(); }

}  // namespace zarvo
