// The Office Open XML package check used before saving the page's Office exports.
#include <gtest/gtest.h>

#include "conversion/office/office_package.h"

namespace zarvo {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes package(const std::string& part) {
  std::string text = std::string("PK\x03\x04", 4) + "\x14\x00 header " + part + " more bytes";
  return Bytes(text.begin(), text.end());
}

TEST(OfficePackageMatchesName, KindByNameAndPartInBytes) {
  struct Case {
    const char* name;
    Bytes bytes;
    bool answer;
  } cases[] = {
      {"Report.DOCX", package("word/document.xml"), true},
      {"a.docx", package("word/document.xml"), true},
      {"b.xlsx", package("xl/workbook.xml"), true},
      {"c.pptx", package("ppt/presentation.xml"), true},
      {"C.PpTx", package("ppt/presentation.xml"), true},
      {"a.docx", package("xl/workbook.xml"), false},  // a workbook under a Word name
      {"a.docx", package("WORD/DOCUMENT.XML"), false},  // the part name's case matters
      {"a.doc", package("word/document.xml"), false},
      {"a.odt", package("word/document.xml"), false},
      {"a.zip", package("word/document.xml"), false},
      {"", package("word/document.xml"), false},
      {"docx", package("word/document.xml"), false},
      {".docx", package("word/document.xml"), true},  // five characters ending in .docx
      {"a.docx", Bytes{'X', 'K', 3, 4, 'w', 'o', 'r', 'd', '/', 'd', 'o', 'c', 'u', 'm', 'e', 'n', 't', '.', 'x', 'm', 'l'}, false},
      {"a.docx", Bytes{0x50, 0x4B, 0x03, 0x04}, false},
      {"a.docx", Bytes{0x50, 0x4B, 0x03}, false},
      {"a.docx", Bytes{}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(office_package_matches_name(c.name, c.bytes), c.answer) << "'" << c.name << "'";
}

}  // namespace
}  // namespace zarvo
