// Whether bytes are an Office Open XML package of the kind a file name promises.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zarvo {

// True when the bytes begin with a ZIP local file header and hold the main part name of the kind
// the lower-cased name ends with: ".docx" "word/document.xml", ".xlsx" "xl/workbook.xml", ".pptx"
// "ppt/presentation.xml". Never fails; no side effects.
bool office_package_matches_name(const std::string& name, const std::vector<std::uint8_t>& bytes);

}  // namespace zarvo
