// Downloading update executables into the updates folder: streamed to disk and hashed on the way,
// with progress ("app-update-progress") and the route ("app-update-route") sent to the page.
#pragma once

#include <filesystem>
#include <string>

#include "src/lib/app_handle.h"
#include "src/update_protocol/records.h"
#include "src/update_protocol/result.h"
#include "src/updates/update_context.h"

namespace zarvo::updates {

inline constexpr const char* kRouteEvent = "app-update-route";
inline constexpr const char* kProgressEvent = "app-update-progress";

// Sends {"mode": ...} to every window; a failure to send is ignored.
void emit_update_route(AppHandle& app, update::UpdateMode mode);

// Streams the package into `partial`, which must not exist yet. UPDATE_URL_INVALID or
// UPDATE_MANIFEST_INVALID for a package that breaks its rules (nothing is created);
// UPDATE_CONNECTION_ERROR for a failed request, a status of 400 to 599, a broken body or the
// time-out; UPDATE_STORAGE_ERROR when the file cannot be created, written or flushed;
// UPDATE_CHECKSUM_FAILED for a body longer than announced (stopped when it arrives) or a size,
// digest or "MZ" mismatch at the end.
update::Status update_download_task(const UpdateContext& context, AppHandle& app, const update::Package& package,
                                    const std::filesystem::path& partial);

// Downloads one package as "download-<uuid>.part" and renames it to
// "ZarurOZI-<kind>-<uuid>.exe" once verified; the partial file is removed after a failure.
update::Result<std::filesystem::path> download_update_file(const UpdateContext& context, AppHandle& app,
                                                           const std::filesystem::path& updates,
                                                           const update::Package& package, const std::string& kind);

// Sends the route "fullUpdate", downloads the full package and answers it as a prepared update.
update::Result<PreparedUpdate> download_full_update(const UpdateContext& context, AppHandle& app,
                                                    const std::filesystem::path& updates,
                                                    const update::Manifest& claims, const std::string& token);

}  // namespace zarvo::updates
