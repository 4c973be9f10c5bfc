/*
 * Derives the component's folder and its readiness from the callbacks and version in the context,
 * asking afresh on each call.
 */
#include "src/components/office_component.h"

#include "src/components/component_codes.h"

namespace zarvo::components {

update::Result<std::filesystem::path> components_dir(const ComponentContext& context) {
  // An unset callback is treated like one that finds no folder.
  auto folder = context.components_dir ? context.components_dir() : std::nullopt;
  if (!folder) return update::Error{codes::kStorageError};
  return *folder;
}

std::optional<std::filesystem::path> office_component_folder(const ComponentContext& context) {
  auto folder = components_dir(context);
  if (!folder) return std::nullopt;
  return folder.value() / ("LibreOffice-" + context.version);
}

nlohmann::ordered_json get_office_component_status(const ComponentContext& context) {
  nlohmann::ordered_json status = nlohmann::ordered_json::object();
  // The locator is tested before it is called, so a context without one answers false.
  status["ready"] = context.tools.locate_office && context.tools.locate_office().has_value();
  status["version"] = context.version;
  return status;
}

}  // namespace zarvo::components
