/*
 * Works out what the page is told about an update and which route the running installation can
 * take. find_installation_dir supplies the folder, decide_update_mode combines it with the base
 * file check to choose the route, and build_update_status joins the manifest with the route passed
 * to it.
 */
#include "src/updates/update_status.h"

#include "src/update_protocol/installation.h"
#include "src/update_protocol/update_mode.h"
#include "src/update_protocol/version.h"
#include "src/updates/update_codes.h"

namespace zarvo::updates {

using update::Error;
using update::UpdateMode;

nlohmann::ordered_json to_json(const UpdateStatus& status) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["currentVersion"] = status.current_version;
  out["latestVersion"] = status.latest_version;
  out["available"] = status.available;
  out["notes"] = status.notes;
  out["downloadBytes"] = status.download_bytes;
  out["updateMode"] = std::string(update::update_mode_text(status.update_mode));
  // A missing base version is written as null, so the key is present in every answer.
  out["baseVersion"] = status.base_version ? nlohmann::ordered_json(*status.base_version) : nlohmann::ordered_json();
  return out;
}

update::Result<UpdateStatus> build_update_status(const update::Manifest& claims, const std::string& version,
                                                 UpdateMode mode) {
  UpdateStatus status;
  // The full package's size is the default. It stands for the full route and also for a manifest
  // without a delivery, whatever the mode.
  status.download_bytes = claims.package.bytes;
  if (claims.delivery) {
    const update::Delivery& delivery = *claims.delivery;
    if (mode == UpdateMode::Patch) {
      status.download_bytes = delivery.patch.bytes;
    } else if (mode == UpdateMode::FullThenPatch) {
      const std::uint64_t base = delivery.baseFull.package.bytes;
      // Unsigned addition would wrap silently, so the limit is tested by subtraction before
      // adding. A base of 40,000,000 bytes and a patch of 5,000,000 pass and give 45,000,000.
      if (base > UINT64_MAX - delivery.patch.bytes) return Error{codes::kManifestInvalid};
      status.download_bytes = base + delivery.patch.bytes;
    }
    status.base_version = delivery.baseVersion;
  }
  auto latest = update::parse_version(claims.version);
  if (!latest) return Error{codes::kManifestInvalid};
  auto current = update::parse_version(version);
  if (!current) return Error{codes::kManifestInvalid};
  status.current_version = version;
  status.latest_version = claims.version;
  // Strictly older only: a running version equal to the manifest's is reported as not available.
  status.available = current.value() < latest.value();
  status.notes = claims.notes;
  status.update_mode = mode;
  return status;
}

std::optional<std::string> find_installation_dir(const UpdateContext& context) {
  // An unset function is treated like an unknown path and ends in no installation.
  auto executable = context.running_executable ? context.running_executable() : std::nullopt;
  if (!executable || !executable->has_parent_path()) return std::nullopt;
  auto installation = update::validate_installation(executable->parent_path().string(), context.protocol);
  if (!installation) return std::nullopt;
  return installation->directory;
}

update::Result<UpdateMode> decide_update_mode(const UpdateContext& context, const update::Manifest& claims,
                                              const std::string& version, bool force_full) {
  auto installation = find_installation_dir(context);
  if (!installation) return UpdateMode::FullUpdate;
  // Without a delivery the base files are not checked and `match` is false; the order of the two
  // operands also protects the access to `delivery`.
  const bool match = claims.delivery && update::base_files_match(*installation, claims.delivery->baseFiles);
  return update::choose_update_mode(claims, version, match, force_full);
}

}  // namespace zarvo::updates
