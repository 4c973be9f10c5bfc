// Extraction of the component's installer package with msiextract (msitools), in the role of an
// administrative install by the Windows installer service: every member path is listed and checked
// to stay inside the empty target folder before anything is written, the extraction runs under a
// time limit (the whole process tree is killed when it passes), and the written tree must hold
// only folders and regular files.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

#include "src/update_protocol/result.h"

namespace zarvo::components {

struct ExtractSettings {
  std::filesystem::path extractor;  // msiextract
  std::chrono::milliseconds time_limit{900'000};
  std::chrono::milliseconds poll{300};
};

// True when a member path as the extractor names it stays inside its target folder: relative,
// '/'-separated, no empty, "." or ".." component, no backslash and no control character.
bool member_path_stays_inside(std::string_view path);

// Extracts `package` into the existing empty folder `target`. COMPONENT_INSTALL_FAILED when the
// extractor cannot be started or polled, exits with another code than 0, runs past the time limit
// (listing and extraction together), names a member path that leaves the target, or leaves a link
// or special file behind.
update::Status extract_msi(const std::filesystem::path& package, const std::filesystem::path& target,
                           const ExtractSettings& settings);

// The top of the extracted program tree: a package laid out under "Program Files/<one folder>"
// (as msiextract writes an installation below the program-files folder) has that folder as its top;
// any other layout is used as it is.
std::filesystem::path extracted_tree_root(const std::filesystem::path& target);

}  // namespace zarvo::components
