// Character rules and the IMAP quoting and mailbox encoding.
#include <gtest/gtest.h>

#include "mail/imap_client.h"
#include "src/lib/text_rules.h"

namespace zarvo::mail {
namespace {

TEST(TextRulesTest, ControlAndWhiteSpace) {
  EXPECT_TRUE(contains_control_char("a\x1f"));
  EXPECT_TRUE(contains_control_char("a\x7f"));
  EXPECT_TRUE(contains_control_char("a\xC2\x85"));   // U+0085
  EXPECT_TRUE(contains_control_char("a\xC2\x9F"));   // U+009F
  EXPECT_FALSE(contains_control_char("a\xC2\xA0"));  // U+00A0
  EXPECT_FALSE(contains_control_char("\xE2\x80\xA8"));  // U+2028 is white space, not control
  EXPECT_TRUE(contains_white_space("a\xE2\x80\xAF" "b"));  // U+202F
  EXPECT_FALSE(contains_white_space("a\xE2\x80\x8B" "b"));  // U+200B is not White_Space
  EXPECT_EQ(trim_white_space("\xE3\x80\x80 a b\t\n"), "a b");
  EXPECT_EQ(char_count("\xE2\x82\xAC" "a"), 2u);
  EXPECT_EQ(to_valid_utf8("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
}

TEST(ImapEncodingTest, QuotingAndModifiedUtf7) {
  EXPECT_EQ(imap_quote_string("us\"er\\x"), "\"us\\\"er\\\\x\"");
  EXPECT_EQ(imap_encode_mailbox("Sent"), "\"Sent\"");
  EXPECT_EQ(imap_encode_mailbox("Entw\xC3\xBCrfe"), "\"Entw&APw-rfe\"");
  EXPECT_EQ(imap_encode_mailbox("Tom & Jerry"), "\"Tom &- Jerry\"");
  EXPECT_EQ(imap_encode_mailbox("\xE5\x8F\xB0\xE5\x8C\x97"), "\"&U,BTFw-\"");  // RFC 3501 example
  EXPECT_EQ(imap_encode_mailbox("a\xF0\x9F\x98\x80" "b"), "\"a&2D3eAA-b\"");     // surrogate pair
  EXPECT_EQ(imap_encode_mailbox("\"q\"\\"), "\"\\\"q\\\"\\\\\"");
}

}  // namespace
}  // namespace zarvo::mail
