/*
 * Compares a file name's ending with the content by a cheap byte test, without unpacking anything.
 * The ZIP signature is tested first, then the ending picks the one part name that must occur
 * somewhere in the bytes.
 */
#include "conversion/office/office_package.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace zarvo {

bool office_package_matches_name(const std::string& name, const std::vector<std::uint8_t>& bytes) {
  static const std::uint8_t kZip[] = {0x50, 0x4B, 0x03, 0x04};
  if (bytes.size() < 4 || std::memcmp(bytes.data(), kZip, 4) != 0) return false;
  if (name.empty()) return false;
  std::string lower = name;
  // Only ASCII letters are folded, so the result does not depend on the locale.
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (lower.size() < 5) return false;
  struct Kind {
    std::string_view ending, part;
  };
  static constexpr Kind kKinds[] = {
      {".docx", "word/document.xml"}, {".xlsx", "xl/workbook.xml"}, {".pptx", "ppt/presentation.xml"}};
  for (const Kind& kind : kKinds) {
    if (lower.size() >= kind.ending.size() && lower.compare(lower.size() - kind.ending.size(), kind.ending.size(),
                                                            kind.ending.data(), kind.ending.size()) == 0) {
      // ZIP stores entry names uncompressed, so a plain search can find them. The first matching
      // ending decides: a workbook named "a.docx" answers false.
      return std::search(bytes.begin(), bytes.end(), kind.part.begin(), kind.part.end()) != bytes.end();
    }
  }
  return false;
}

}  // namespace zarvo
