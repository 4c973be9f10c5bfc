// The driver settings of one printer: our own record in place of the Windows DEVMODE, carrying
// its public fields with their Windows values, plus the further job options of the print system
// chosen in the printer properties dialog. Copies are made, never shared.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace zarvo {

// Bits of `fields`: which public fields the printer takes.
inline constexpr std::uint32_t kFieldOrientation = 0x1;
inline constexpr std::uint32_t kFieldPaperSize = 0x2;
inline constexpr std::uint32_t kFieldScale = 0x10;
inline constexpr std::uint32_t kFieldCopies = 0x100;
inline constexpr std::uint32_t kFieldDefaultSource = 0x200;
inline constexpr std::uint32_t kFieldColor = 0x800;
inline constexpr std::uint32_t kFieldDuplex = 0x1000;
inline constexpr std::uint32_t kFieldCollate = 0x8000;

inline constexpr std::int16_t kOrientPortrait = 1;
inline constexpr std::int16_t kOrientLandscape = 2;
inline constexpr std::int16_t kColorMonochrome = 1;
inline constexpr std::int16_t kColorColor = 2;
inline constexpr std::int16_t kDuplexSimplex = 1;
inline constexpr std::int16_t kDuplexLongEdge = 2;   // flip on the long edge
inline constexpr std::int16_t kDuplexShortEdge = 3;  // flip on the short edge

// Windows paper numbers: A4 and Letter keep theirs; every other medium of a printer is 256 plus
// its index in the printer's media list.
inline constexpr std::int16_t kPaperLetter = 1;
inline constexpr std::int16_t kPaperA4 = 9;
inline constexpr int kPaperIndexBase = 256;
// Paper trays are 256 plus their index in the printer's list of sources.
inline constexpr int kTrayIndexBase = 256;

struct DriverSettings {
  std::uint32_t fields = 0;
  std::int16_t orientation = kOrientPortrait;
  std::int16_t paper_size = 0;
  std::int16_t scale = 100;
  std::int16_t copies = 1;
  std::int16_t default_source = 0;
  std::int16_t color = kColorColor;
  std::int16_t duplex = kDuplexSimplex;
  std::int16_t collate = 0;
  // Further job options by their print-system names ("print-quality" = "5", PPD options…).
  std::map<std::string, std::string> options;

  bool operator==(const DriverSettings&) const = default;
};

}  // namespace zarvo
