// list_system_fonts on a font configuration of the test's own, whose scan rules give the fonts
// the family names each case needs.
#include <cstdlib>

#include "tests/core/test_support.h"

namespace zarvo::test {
namespace {

const fs::path kDejaVu = "/usr/share/fonts/truetype/dejavu";

class FontsTest : public CoreTest {
 protected:
  // Copies the fonts into a folder of their own and writes a configuration that lists only them,
  // with one scan rule per font: family names, and their languages.
  void configure(const std::vector<std::tuple<std::string, std::vector<std::string>, std::vector<std::string>>>& fonts) {
    fs::create_directories(dir / "fonts");
    std::string rules;
    for (const auto& [file, families, langs] : fonts) {
      fs::copy_file(kDejaVu / file, dir / "fonts" / file, fs::copy_options::overwrite_existing);
      rules += "<match target=\"scan\"><test name=\"file\"><string>" + (dir / "fonts" / file).string() +
               "</string></test><edit name=\"family\" mode=\"assign_replace\">";
      for (const auto& f : families) rules += "<string>" + f + "</string>";
      rules += "</edit><edit name=\"familylang\" mode=\"assign_replace\">";
      for (const auto& l : langs) rules += "<string>" + l + "</string>";
      rules += "</edit></match>\n";
    }
    write_bytes(dir / "fonts.conf", "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n<dir>" +
                                        (dir / "fonts").string() + "</dir>\n<cachedir>" + (dir / "cache").string() +
                                        "</cachedir>\n" + rules + "</fontconfig>\n");
    ::setenv("FONTCONFIG_FILE", (dir / "fonts.conf").c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("FONTCONFIG_FILE");
    CoreTest::TearDown();
  }
};

TEST_F(FontsTest, EnglishNamesSortedByBytesWithoutDuplicatesOrBlanks) {
  configure({
      {"DejaVuSans.ttf", {" Spaced Family "}, {"en"}},
      {"DejaVuSans-Bold.ttf", {"alpha"}, {"en"}},
      {"DejaVuSerif.ttf", {"Alpha"}, {"en"}},
      {"DejaVuSerif-Bold.ttf", {"Alpha"}, {"en"}},                        // the same family twice: once
      {"DejaVuSansMono.ttf", {"ฟอนต์ไทย", "แบบอักษร"}, {"th", "th"}},       // no English name: the first one
      {"DejaVuSansMono-Bold.ttf", {"Lokal", "English Name"}, {"de", "en"}},  // the English one
      {"DejaVuSerif-Italic.ttf", {"   "}, {"en"}},                         // blank: left out
  });
  Json fonts = json_of(call("list_system_fonts"));
  EXPECT_EQ(fonts, (Json{" Spaced Family ", "Alpha", "English Name", "alpha", "ฟอนต์ไทย"}));
}

TEST_F(FontsTest, EmptyCollectionAndTheMachinesFonts) {
  configure({});
  EXPECT_EQ(json_of(call("list_system_fonts")), Json::array());

  // The machine's own configuration: a sorted list of unique names holding DejaVu Sans.
  ::unsetenv("FONTCONFIG_FILE");
  Json fonts = json_of(call("list_system_fonts"));
  ASSERT_TRUE(fonts.is_array());
  std::vector<std::string> names = fonts.get<std::vector<std::string>>();
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "DejaVu Sans"), names.end());
}

}  // namespace
}  // namespace zarvo::test
