/*
 * Checks the ZIP signature first, then searches the raw bytes for the part path that the name's
 * ending calls for, without parsing the archive.
 */
#include "src/lib/office_package.h"

#include <algorithm>
#include <string_view>

namespace zarvo {

bool office_package_matches_name(const std::string& name, const std::vector<std::uint8_t>& bytes) {
  if (bytes.size() < 4 || bytes[0] != 0x50 || bytes[1] != 0x4B || bytes[2] != 0x03 || bytes[3] != 0x04) return false;
  if (name.empty()) return false;
  std::string lower = name;
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (lower.size() < 5) return false;
  struct Kind {
    std::string_view ending, part;
  };
  static constexpr Kind kKinds[] = {
      {".docx", "word/document.xml"},
      {".xlsx", "xl/workbook.xml"},
      {".pptx", "ppt/presentation.xml"},
  };
  for (const Kind& k : kKinds) {
    if (!std::string_view(lower).ends_with(k.ending)) continue;
    // The ending alone picks the part: "a.docx" containing only "xl/workbook.xml" answers false,
    // with no other kind tried.
    return std::search(bytes.begin(), bytes.end(), k.part.begin(), k.part.end()) != bytes.end();
  }
  return false;
}

}  // namespace zarvo
