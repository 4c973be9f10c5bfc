/*
 * Walks the dynamic loader's list of loaded objects, keeps those whose file name matches a wanted
 * start, and afterwards adds resolved paths where they differ.
 */
#include "src/platform/loaded_libraries.h"

#include <link.h>

#include <algorithm>

namespace zarvo::platform {

namespace fs = std::filesystem;

std::vector<fs::path> loaded_libraries(const std::vector<std::string>& name_starts) {
  // The loader takes a plain C callback, which cannot capture, so the inputs and results travel
  // through this struct by pointer.
  struct Walk {
    const std::vector<std::string>* starts;
    std::vector<fs::path> found;
  } walk{&name_starts, {}};
  ::dl_iterate_phdr(
      [](struct dl_phdr_info* info, size_t, void* data) {
        auto* w = static_cast<Walk*>(data);
        // Objects without an absolute path, such as the main program with its empty name, are
        // passed over; returning 0 continues the walk.
        if (info->dlpi_name == nullptr || info->dlpi_name[0] != '/') return 0;
        const fs::path path(info->dlpi_name);
        const std::string name = path.filename().string();
        for (const std::string& start : *w->starts) {
          if (name.starts_with(start)) {
            w->found.push_back(path);
            // One match is enough; without the break, a name matching two starts would be listed
            // twice.
            break;
          }
        }
        return 0;
      },
      &walk);
  std::vector<fs::path> out;
  for (const fs::path& path : walk.found) {
    out.push_back(path);
    std::error_code error;
    fs::path real = fs::canonical(path, error);
    if (!error && real != path) out.push_back(real);
  }
  return out;
}

}  // namespace zarvo::platform
