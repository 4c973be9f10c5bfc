// The print window's choices for one command call: printer, paper, orientation, colour, duplex,
// tray, scaling, copies, sheet layout, collation, pages and resolution.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace zarvo {

enum class LayoutMode { Single, Repeat, Multiple };

struct Settings {
  std::string printer;
  std::int16_t paper = 0;
  bool landscape = false;
  bool color = true;
  std::int16_t duplex = 1;
  std::optional<std::int16_t> tray;
  std::string scale;
  double percent = 100;
  std::uint32_t copies = 1;
  std::uint32_t copies_per_sheet = 1;
  LayoutMode layout_mode = LayoutMode::Repeat;
  bool collate = true;
  std::vector<std::uint32_t> pages;
  std::uint32_t resolution_dpi = 300;
};

inline constexpr const char* kInvalidPrintSettings = "Check the printer, page range and print settings.";
inline constexpr const char* kTooManySheets =
    "This print job has too many sheets. Print fewer pages or copies at a time.";
// The most sheets one job may have (pages, copies and blank sheets for two-sided printing).
inline constexpr std::uint64_t kMaxPrintSheets = 100000;

// Reads the `settings` argument: an object by exact key, or an array of 13 or 14 values in the
// declared order. Throws std::invalid_argument with the reader's message.
Settings read_print_settings(const nlohmann::json& value);

// The acceptance check of a record: nullopt when it is accepted, else the message.
std::optional<std::string> validate_print_settings(const Settings& settings);

// The number of sheets the record gives, counted without building them (saturates at 2^64-1).
std::uint64_t count_print_sheets(const Settings& settings);

}  // namespace zarvo
