// Putting a verified component tree into place: the previous component is moved aside into a
// backup folder, then the new tree is renamed into its place; a failed rename puts the previous
// one back.
#pragma once

#include <filesystem>
#include <string>

#include "src/update_protocol/result.h"

namespace zarvo::components {

// `components` C, `staging` S (directly inside C) and `component` F ("LibreOffice-<version>"
// directly inside C). COMPONENT_STORAGE_ERROR when a path check fails or S cannot be renamed to F
// (the previous component is then restored); COMPONENT_REPAIR_REQUIRED when the previous component
// cannot be moved aside (it then stays in place, and S is untouched). The backup folder stays.
update::Status swap_component_folder(const std::filesystem::path& components, const std::filesystem::path& staging,
                                     const std::filesystem::path& component, const std::string& version);

}  // namespace zarvo::components
