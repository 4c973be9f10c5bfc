// Where the office component lives and whether an office suite is ready for conversions.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "src/components/component_context.h"
#include "src/update_protocol/result.h"

namespace zarvo::components {

// The components folder; COMPONENT_STORAGE_ERROR when the per-user data folder is unknown.
// Nothing is created.
update::Result<std::filesystem::path> components_dir(const ComponentContext& context);

// "<components folder>/LibreOffice-<version>", whether or not it exists; none when the components
// folder is unknown.
std::optional<std::filesystem::path> office_component_folder(const ComponentContext& context);

// ComponentStatus {ready, version}: ready when an office suite can be found anywhere the locator
// looks, not only in the component folder.
nlohmann::ordered_json get_office_component_status(const ComponentContext& context);

}  // namespace zarvo::components
