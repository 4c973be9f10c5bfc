// Finding a usable office suite (LibreOffice).
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

namespace zarvo {

// Where to look. A candidate folder is complete when its "program" folder holds "soffice" (the
// launcher), "soffice.bin", "libmergedlo.so" and "fundamentalrc" as files, and a Python that can
// import the suite's scripting bridge is at hand for it: the suite's own "program/python", or, for
// the system's installation, the system Python with the bridge module installed.
struct OfficeSearch {
  std::vector<std::filesystem::path> candidates;  // in search order
  std::filesystem::path system_folder;            // the system's installation
  std::filesystem::path system_python;            // the Python that serves it
  std::filesystem::path system_uno_module;        // present when that Python can import the bridge

  // The office component folder, "libreoffice" beside the program, "libreoffice" in the shell's
  // resource folder, then the system's "/usr/lib/libreoffice" (served by "/usr/bin/python3" with
  // python3-uno).
  static OfficeSearch standard();
  // The system's installation and its Python only, without candidates.
  static OfficeSearch system_defaults();
};

// The launcher path ("program/soffice") of the first complete candidate, or none. Searches anew on
// every call; every failed query just leaves a candidate out.
std::optional<std::filesystem::path> locate_libreoffice(const OfficeSearch& search = OfficeSearch::standard());

// The Python interpreter for the suite whose launcher this is, or none.
std::optional<std::filesystem::path> office_python_for(
    const std::filesystem::path& launcher, const OfficeSearch& search = OfficeSearch::system_defaults());

// Whether an office suite can be found.
bool office_available();

// The folder that holds the running program file, or none.
std::optional<std::filesystem::path> program_folder();

// The shell's resource folder, or none. The installation keeps the program's resources in the
// program's own folder, so this is the same folder as program_folder().
std::optional<std::filesystem::path> resource_folder();

}  // namespace zarvo
