// The fixed error codes of the update protocol and the patcher. Callers pass them up unchanged.
#pragma once

namespace zarvo::update::codes {

// Gives callers stable texts to recognise failures by. The checks wrap one of these in an Error: a
// refused address yields kUrlInvalid, while the package and base-file rules yield
// kManifestInvalid. The constants are pointers, so compare codes by their text and not by address.
inline constexpr const char* kSignatureInvalid = "UPDATE_SIGNATURE_INVALID";
inline constexpr const char* kConfigInvalid = "UPDATE_CONFIG_INVALID";
inline constexpr const char* kManifestInvalid = "UPDATE_MANIFEST_INVALID";
inline constexpr const char* kUrlInvalid = "UPDATE_URL_INVALID";
inline constexpr const char* kBusy = "UPDATE_BUSY";
inline constexpr const char* kChecksumFailed = "UPDATE_CHECKSUM_FAILED";

// join_record_path keeps the first two apart: kPathInvalid means the path was refused,
// kStorageError that an entry on disk could not be examined.
inline constexpr const char* kPathInvalid = "PATCH_PATH_INVALID";
inline constexpr const char* kStorageError = "PATCH_STORAGE_ERROR";
inline constexpr const char* kInstallationUnsupported = "PATCH_INSTALLATION_UNSUPPORTED";
inline constexpr const char* kArgumentsInvalid = "PATCH_ARGUMENTS_INVALID";
inline constexpr const char* kPackageInvalid = "PATCH_PACKAGE_INVALID";
inline constexpr const char* kBaseMismatch = "PATCH_BASE_MISMATCH";
inline constexpr const char* kRecoveryRequired = "PATCH_RECOVERY_REQUIRED";
inline constexpr const char* kVersionInvalid = "PATCH_VERSION_INVALID";
inline constexpr const char* kRegistryError = "PATCH_REGISTRY_ERROR";
inline constexpr const char* kRollbackFailed = "PATCH_ROLLBACK_FAILED";
inline constexpr const char* kRecoveryFailed = "PATCH_RECOVERY_FAILED";

}  // namespace zarvo::update::codes
