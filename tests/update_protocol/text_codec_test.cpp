// Strict base64url and UTF-8 checks used on token and package bytes.
#include <gtest/gtest.h>

#include "src/update_protocol/text_codec.h"

namespace zarvo::testing {
namespace {

using namespace zarvo::update;

// These tests pin the byte-level text rules: which base64url text decodes, which bytes count as
// UTF-8, and how UTF-16 units become UTF-8. text_of folds an optional decode result into a string,
// so a refusal shows up as "<refused>" in a failed comparison and an empty optional is not
// dereferenced.
std::string text_of(const std::optional<std::vector<std::uint8_t>>& bytes) {
  return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("<refused>");
}

TEST(Base64Url, OnlyTheCanonicalUnpaddedForm) {
  EXPECT_EQ(text_of(base64url_decode("")), "");
  EXPECT_EQ(text_of(base64url_decode("YQ")), "a");
  EXPECT_EQ(text_of(base64url_decode("YWI")), "ab");
  EXPECT_EQ(text_of(base64url_decode("YWJj")), "abc");
  EXPECT_EQ(text_of(base64url_decode("-_8")), "\xfb\xff");
  // "YR" has the right length, but R is 17 (010001), so the four bits left over after the first
  // byte are not zero as they are in "YQ".
  const char* refused[] = {"YQ==", "YQ=", "Y", "YR", "+/8", "YW Jj", "YWJj\n", "YW.J"};
  for (const char* text : refused) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(base64url_decode(text).has_value());
  }
  const std::string all = "\x00\x01\xfe\xff binary";
  const auto encoded = base64url_encode(std::span<const std::uint8_t>(
      reinterpret_cast<const std::uint8_t*>(all.data()), all.size()));
  EXPECT_EQ(text_of(base64url_decode(encoded)), all);
}

TEST(Utf8, WellFormedOnly) {
  EXPECT_TRUE(is_valid_utf8("plain"));
  EXPECT_TRUE(is_valid_utf8("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"));
  // In order: a cut-off sequence, two overlong forms of "/", the surrogate U+D800, U+110000 beyond
  // the last code point, a byte UTF-8 does not use, and a lone continuation byte.
  const char* refused[] = {"\xC3", "\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xFF", "\x80"};
  for (const char* text : refused) EXPECT_FALSE(is_valid_utf8(text));
}

TEST(Utf16, UnpairedSurrogatesBecomeReplacement) {
  const std::uint16_t units[] = {'a', 0xD83D, 0xDE00, 0xD800, 'b', 0xDC00};
  // The literal is split before "b" because b is a hexadecimal digit and would otherwise be read
  // as part of \xBD.
  EXPECT_EQ(utf16le_to_utf8(units), "a\xF0\x9F\x98\x80\xEF\xBF\xBD" "b\xEF\xBF\xBD");
}

}  // namespace
}  // namespace zarvo::testing
