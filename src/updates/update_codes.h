// The error codes of the update commands, answered to the page unchanged. The codes of the
// manifest rules come from the update protocol (update_protocol/error_codes.h).
#pragma once

#include "src/update_protocol/error_codes.h"

namespace zarvo::updates::codes {

using namespace zarvo::update::codes;

inline constexpr const char* kServiceNotConfigured = "UPDATE_SERVICE_NOT_CONFIGURED";
inline constexpr const char* kConnectionError = "UPDATE_CONNECTION_ERROR";
inline constexpr const char* kUpdateStorageError = "UPDATE_STORAGE_ERROR";
inline constexpr const char* kRollbackRejected = "UPDATE_ROLLBACK_REJECTED";
inline constexpr const char* kCheckRequired = "UPDATE_CHECK_REQUIRED";
inline constexpr const char* kNotNewer = "UPDATE_NOT_NEWER";
inline constexpr const char* kDownloadFailed = "UPDATE_DOWNLOAD_FAILED";
inline constexpr const char* kInstallFailed = "UPDATE_INSTALL_FAILED";
inline constexpr const char* kInstallCancelled = "UPDATE_INSTALL_CANCELLED";
inline constexpr const char* kFullRetryRequired = "UPDATE_FULL_RETRY_REQUIRED";
inline constexpr const char* kBaseInstallIncomplete = "UPDATE_BASE_INSTALL_INCOMPLETE";
inline constexpr const char* kRepairNotNeeded = "UPDATE_REPAIR_NOT_NEEDED";

}  // namespace zarvo::updates::codes
