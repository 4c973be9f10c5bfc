// The office component's error codes, answered to the page unchanged.
#pragma once

namespace zarvo::components::codes {

inline constexpr const char* kInstallBusy = "COMPONENT_INSTALL_BUSY";
inline constexpr const char* kStorageError = "COMPONENT_STORAGE_ERROR";
inline constexpr const char* kDownloadFailed = "COMPONENT_DOWNLOAD_FAILED";
inline constexpr const char* kChecksumFailed = "COMPONENT_CHECKSUM_FAILED";
inline constexpr const char* kInstallFailed = "COMPONENT_INSTALL_FAILED";
inline constexpr const char* kRepairRequired = "COMPONENT_REPAIR_REQUIRED";
inline constexpr const char* kCheckFailed = "COMPONENT_CHECK_FAILED";

}  // namespace zarvo::components::codes
