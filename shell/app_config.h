// The program's compiled-in identity and main window settings.
#pragma once

#include <cstdint>

#ifndef ZARVO_VERSION
#error "ZARVO_VERSION comes from the VERSION file through the build"
#endif

namespace zarvo::config {

inline constexpr const char* kProductName = "Zarvo PDF";
inline constexpr const char* kVersion = ZARVO_VERSION;
// run() claims the single running instance under this identifier, so builds that should hand over
// to each other need the same value.
inline constexpr const char* kIdentifier = "com.mirelund.zarurozi.upgradepreview";
inline constexpr const char* kPackageName = "zarvo-pdf";
inline constexpr const char* kPackageDescription = "Zarvo PDF desktop application";
inline constexpr const char* kPackageAuthors = "Zarvo";

// setup_app finds the main window by this label, so creation and lookup must share it.
inline constexpr const char* kMainWindowLabel = "main";
inline constexpr const char* kPrintWindowLabel = "print-preview";
// Adjacent literals are joined at compile time, so ZARVO_VERSION must expand to a quoted string.
inline constexpr const char* kMainWindowTitle = "Zarvo PDF \u2014 v" ZARVO_VERSION;
inline constexpr int kMainWindowWidth = 1320;
inline constexpr int kMainWindowHeight = 840;
inline constexpr int kMainWindowMinWidth = 880;
inline constexpr int kMainWindowMinHeight = 600;
// Red, green, blue and alpha from 0 to 255.
inline constexpr std::uint8_t kBackground[4] = {243, 244, 246, 255};  // #f3f4f6

}  // namespace zarvo::config
