/*
 * Picks the update route by comparing the installed version with the delivery's base version first
 * and the manifest's version second.
 */
#include "src/update_protocol/update_mode.h"

#include "src/update_protocol/version.h"

namespace zarvo::update {

Result<UpdateMode> choose_update_mode(const Manifest& manifest, std::string_view installed,
                                      bool base_files_match, bool force_full) {
  auto current = parse_version(installed);
  if (!current) return current.take_error();
  if (force_full || !manifest.delivery) return UpdateMode::FullUpdate;
  auto base = parse_version(manifest.delivery->baseVersion);
  if (!base) return base.take_error();
  if (current.value() < base.value()) return UpdateMode::FullThenPatch;
  auto target = parse_version(manifest.version);
  if (!target) return target.take_error();
  // An installed version equal to or above the target, or base files that do not match, falls
  // through to the full update.
  if (current.value() < target.value() && base_files_match) return UpdateMode::Patch;
  return UpdateMode::FullUpdate;
}

}  // namespace zarvo::update
