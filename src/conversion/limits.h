// Time limits of the conversion children. The program always uses the defaults; tests pass shorter
// limits through the conversion functions' limits parameter.
#pragma once

#include <chrono>

namespace zarvo {

using namespace std::chrono_literals;

// How often a running child is checked for its end, the cancel flag and its limit.
inline constexpr std::chrono::milliseconds kChildPollInterval = 100ms;

struct ConversionLimits {
  std::chrono::milliseconds office = 180s;          // one Office-to-PDF run of the office suite
  std::chrono::milliseconds spreadsheet = 180s;     // the spreadsheet layout worker
  std::chrono::milliseconds pdfa_office = 180s;     // the office suite's PDF/A export
  std::chrono::milliseconds pdfa_validator = 120s;  // the PDF/A validator
};

inline constexpr ConversionLimits kConversionLimits{};

}  // namespace zarvo
