// The font families installed on the machine, from fontconfig.
#pragma once

#include <string>
#include <vector>

namespace zarvo::platform {

// One name per family (its English name where the font has one, else its first name), sorted by
// UTF-8 bytes, without exact duplicates and without blank names. Reads the font configuration
// afresh on every call, so newly installed fonts show up. Throws std::runtime_error when the font
// configuration cannot be loaded.
std::vector<std::string> list_font_families();

}  // namespace zarvo::platform
