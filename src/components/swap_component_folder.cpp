/*
 * Replaces the component folder with two renames, old to backup and staging to component, after
 * checking that both folders lie directly in the same resolved parent. Nothing is copied or
 * deleted. Between the renames the component path does not exist, so the caller must keep
 * conversions out for the whole call.
 */
#include "src/components/swap_component_folder.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "src/components/component_codes.h"
#include "src/lib/file_io.h"
#include "src/lib/uuid.h"

namespace zarvo::components {

namespace fs = std::filesystem;

namespace {

std::optional<fs::path> resolved_path(const fs::path& path) {
  Canonical c = canonical_path(path.string());
  if (c.error != 0) return std::nullopt;
  return c.path;
}

update::Error storage_error() { return update::Error{codes::kStorageError}; }

}  // namespace

update::Status swap_component_folder(const fs::path& components, const fs::path& staging, const fs::path& component,
                                     const std::string& version) {
  auto root = resolved_path(components);
  if (!root) return storage_error();
  auto staging_parent = resolved_path(staging.parent_path());
  // Resolved parents are compared, so different spellings of the same folder still match.
  if (!staging_parent || *staging_parent != *root) return storage_error();
  auto component_parent = resolved_path(component.parent_path());
  if (!component_parent || *component_parent != *root) return storage_error();
  if (component.filename().string() != "LibreOffice-" + version) return storage_error();

  const fs::path backup = *root / ("LibreOffice-" + version + "-backup-" + random_uuid());
  struct stat st {};
  // stat follows links, so a dangling link counts as no component; the rename below then fails,
  // since a folder cannot replace a link.
  const bool had_component = ::stat(component.c_str(), &st) == 0;
  if (had_component) {
    // A component folder that is a link to somewhere else is refused.
    auto resolved = resolved_path(component);
    if (!resolved || resolved->parent_path() != *root) return storage_error();
    if (std::rename(component.c_str(), backup.c_str()) != 0) return update::Error{codes::kRepairRequired};
  }
  if (std::rename(staging.c_str(), component.c_str()) != 0) {
    if (had_component) (void)std::rename(backup.c_str(), component.c_str());
    return storage_error();
  }
  sync_folder(*root);
  return {};
}

}  // namespace zarvo::components
