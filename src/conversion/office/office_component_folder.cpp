/*
 * Builds the component's install path and turns a failure to find the data folder into none, which
 * lets the office search leave that candidate out.
 */
#include "src/conversion/office/office_component_folder.h"

#include <exception>

#include "src/lib/storage.h"

namespace zarvo {

std::optional<std::filesystem::path> office_component_folder() {
  try {
    return app_data_dir_path() / "components" / (std::string("LibreOffice-") + kOfficeComponentVersion);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace zarvo
