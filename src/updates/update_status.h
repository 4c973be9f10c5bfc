// The update status shown to the page, the route decision for the running installation, and the
// installation lookup.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "src/update_protocol/records.h"
#include "src/update_protocol/result.h"
#include "src/updates/update_context.h"

namespace zarvo::updates {

struct UpdateStatus {
  std::string current_version;
  std::string latest_version;
  bool available = false;
  std::string notes;
  std::uint64_t download_bytes = 0;
  update::UpdateMode update_mode = update::UpdateMode::FullUpdate;
  std::optional<std::string> base_version;
};

// {currentVersion, latestVersion, available, notes, downloadBytes, updateMode, baseVersion}.
nlohmann::ordered_json to_json(const UpdateStatus& status);

// The status for the running version and the route. UPDATE_MANIFEST_INVALID for a version that
// does not parse or a download size that does not fit 64 bits.
update::Result<UpdateStatus> build_update_status(const update::Manifest& claims, const std::string& version,
                                                 update::UpdateMode mode);

// The canonical installation folder of the running program: the executable's folder when the
// installation check accepts it; none otherwise (a portable copy or a development build).
std::optional<std::string> find_installation_dir(const UpdateContext& context);

// "fullUpdate" without an installation; otherwise the route for the installed version, with the
// delivery's base files checked against the installation.
update::Result<update::UpdateMode> decide_update_mode(const UpdateContext& context, const update::Manifest& claims,
                                                      const std::string& version, bool force_full);

}  // namespace zarvo::updates
