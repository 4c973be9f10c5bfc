// Minimal Windows executables for tests: an "MZ" image with a PE header and one resource section
// holding a VS_VERSIONINFO resource, shaped by the options.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace zarvo::testing {

struct PeOptions {
  std::array<std::uint16_t, 4> product{1, 0, 4, 0};
  std::array<std::uint16_t, 4> file{1, 0, 4, 0};
  bool pe32plus = true;
  bool with_version_resource = true;
  std::uint32_t signature = 0xFEEF04BD;
  std::string key = "VS_VERSION_INFO";
  std::uint16_t value_length = 52;
  std::uint32_t resource_padding = 0;  // extra bytes inside the version resource
  std::size_t overlay_bytes = 0;       // bytes appended after the section, to make the file larger
  std::uint8_t overlay_seed = 0;       // varies the overlay so files of one version differ
};

std::string build_pe(const PeOptions& options = {});

// A program image whose product version is the given "a.b.c" text.
std::string program_image(const std::string& version, std::size_t overlay_bytes = 0, std::uint8_t seed = 0);

}  // namespace zarvo::testing
