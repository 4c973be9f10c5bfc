// Whether bytes are an Office Open XML package of the kind a file name promises.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zarvo {

// True when the bytes start with a ZIP local file header and contain the main part's name of the
// kind that the name's ending (.docx, .xlsx, .pptx, any letter case) stands for. Scans the raw
// bytes (entry names are stored uncompressed); never fails.
bool office_package_matches_name(const std::string& name, const std::vector<std::uint8_t>& bytes);

}  // namespace zarvo
