#include <gtest/gtest.h>

#include "src/lib/quoted_value.h"

using namespace zarvo;

// Failure texts show a short start of a value: 60 characters (not bytes), then "…".
TEST(QuotedValue, ShowsAtMostSixtyCharacters) {
  const std::string e_acute = "\xC3\xA9";  // é: two bytes, one character
  std::string sixty_e, sixty_one_e;
  for (int i = 0; i < 60; ++i) sixty_e += e_acute;
  sixty_one_e = sixty_e + e_acute;
  struct Case {
    std::string text, bounded, quoted, name;
  } cases[] = {
      {"", "", "\"\"", "``"},
      {"yes", "yes", "\"yes\"", "`yes`"},
      {std::string(60, 'A'), std::string(60, 'A'), "\"" + std::string(60, 'A') + "\"", "`" + std::string(60, 'A') + "`"},
      {std::string(61, 'A'), std::string(60, 'A') + "\u2026", "\"" + std::string(60, 'A') + "\u2026\"",
       "`" + std::string(60, 'A') + "\u2026`"},
      {std::string(10'000'000, 'A'), std::string(60, 'A') + "\u2026", "\"" + std::string(60, 'A') + "\u2026\"",
       "`" + std::string(60, 'A') + "\u2026`"},
      // Cut between characters, never inside one.
      {sixty_e, sixty_e, "\"" + sixty_e + "\"", "`" + sixty_e + "`"},
      {sixty_one_e, sixty_e + "\u2026", "\"" + sixty_e + "\u2026\"", "`" + sixty_e + "\u2026`"},
      // Quotes, backslashes and control characters are escaped inside double quotes.
      {"a\"b\\c\n", "a\"b\\c\n", "\"a\\\"b\\\\c\\n\"", "`a\"b\\c\n`"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bounded_text(c.text), c.bounded) << c.text.substr(0, 80);
    EXPECT_EQ(quoted_text(c.text), c.quoted) << c.text.substr(0, 80);
    EXPECT_EQ(quoted_name(c.text), c.name) << c.text.substr(0, 80);
  }
  // A byte that starts no character counts as one; the quoted form replaces it.
  EXPECT_EQ(bounded_text(std::string(70, '\xff')), std::string(60, '\xff') + "\u2026");
  EXPECT_EQ(quoted_text("\xff"), "\"\xEF\xBF\xBD\"");
  EXPECT_EQ(bounded_text("abcdef", 3), "abc\u2026");
}
