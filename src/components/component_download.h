// The office component's package: its download with progress ("office-component-progress") and
// its digest check.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "src/components/component_context.h"
#include "src/lib/app_handle.h"
#include "src/update_protocol/result.h"

namespace zarvo::components {

inline constexpr const char* kProgressEvent = "office-component-progress";

// Sends {phase, downloaded, total} to every window; total null when unknown. Failures are ignored.
void emit_component_progress(AppHandle& app, const std::string& phase, std::uint64_t downloaded,
                             std::optional<std::uint64_t> total);

// True when the file's SHA-256 is the compiled package digest. An unreadable file gives false; the
// size is not checked.
bool msi_digest_matches(const std::filesystem::path& path, const ComponentContext& context);

// Downloads the package into `partial` (created or truncated), streaming it to disk with
// "downloading" progress at most every 250 ms and "verifying" at the end. COMPONENT_DOWNLOAD_FAILED
// for a failed request, a status of 400 to 599, a broken body or more than 1 GiB;
// COMPONENT_STORAGE_ERROR when the file cannot be written or flushed. The caller deletes the file
// after a failure.
update::Status component_download_task(const std::filesystem::path& partial, AppHandle& app,
                                       const ComponentContext& context);

}  // namespace zarvo::components
