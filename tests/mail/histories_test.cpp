// Sent history and recent recipients: stored formats, merging, and the two reading commands.
#include <gtest/gtest.h>

#include "lib/storage.h"
#include "mail/recent_recipients.h"
#include "mail/sent_history.h"
#include "test_support.h"

namespace zarvo::mail {
namespace {

using test::Json;

class HistoriesTest : public ::testing::Test {
 protected:
  void SetUp() override { test::reset_data_folder(); }
};

TEST_F(HistoriesTest, SentHistoryIsKeptNewestFirstInItsFormat) {
  EXPECT_EQ(test::answer(test::call("sent_email_history")), "[]");
  record_sent_email({" a@example.com"}, {}, "first", std::nullopt, std::nullopt);
  record_sent_email({"b@example.com"}, {"c@example.com"}, "second", "report.pdf", "/home/u/report.pdf");

  const auto path = app_data_file("sent-email-history.json");
  EXPECT_EQ(test::file_mode(path), 0600u);
  const Json stored = Json::parse(test::read_file(path));
  ASSERT_EQ(stored.size(), 2u);
  const std::string text = test::read_file(path);
  const Json& newest = stored[0];
  // The text keeps the written key order, compact.
  const std::string first_entry = text.substr(0, text.find('}') + 1);
  EXPECT_EQ(first_entry.substr(0, 8), "[{\"id\":\"");
  const std::string tail = first_entry.substr(8 + 36);
  EXPECT_EQ(tail,
            R"(","to":["b@example.com"],"cc":["c@example.com"],"subject":"second","sentAt":)" +
                std::to_string(newest["sentAt"].get<std::uint64_t>()) +
                R"(,"attachmentName":"report.pdf","pdfPath":"/home/u/report.pdf"})");
  EXPECT_EQ(stored[1]["to"], Json::array({" a@example.com"}));  // as the page sent it
  EXPECT_TRUE(stored[1]["attachmentName"].is_null());
  EXPECT_NE(stored[0]["id"], stored[1]["id"]);
  EXPECT_GT(newest["sentAt"].get<std::uint64_t>(), 1600000000u);

  EXPECT_EQ(test::answer(test::call("sent_email_history")), text);
}

TEST_F(HistoriesTest, SentHistoryReading) {
  const auto path = app_data_file("sent-email-history.json");
  test::write_file(path, R"([{"id":"x","to":[],"cc":[],"subject":"s","sentAt":5,"extra":true}])");
  EXPECT_EQ(test::answer(test::call("sent_email_history")),
            R"([{"id":"x","to":[],"cc":[],"subject":"s","sentAt":5,"attachmentName":null,"pdfPath":null}])");

  test::write_file(path, R"([["x",[],[],"s",5,null,"/p.pdf"]])");
  EXPECT_EQ(test::answer(test::call("sent_email_history")),
            R"([{"id":"x","to":[],"cc":[],"subject":"s","sentAt":5,"attachmentName":null,"pdfPath":"/p.pdf"}])");

  for (const char* bad : {R"([{"id":"x","to":[],"cc":[],"subject":"s"}])",
                          R"([{"id":"x","id":"y","to":[],"cc":[],"subject":"s","sentAt":1}])", "{", "7"}) {
    test::write_file(path, bad);
    const std::string r = test::answer(test::call("sent_email_history"));
    EXPECT_EQ(r.rfind("ERROR: ", 0), 0u) << bad;
    // A history that cannot be read is never reset by a send.
    record_sent_email({"a@b"}, {}, "s", std::nullopt, std::nullopt);
    EXPECT_EQ(test::read_file(path), bad);
  }
  test::write_file(path, R"([{"id":"x","to":[],"cc":[],"subject":"s"}])");
  EXPECT_NE(test::answer(test::call("sent_email_history")).find("sentAt"), std::string::npos);
}

TEST_F(HistoriesTest, RecentRecipientsMerge) {
  using V = std::vector<std::string>;
  EXPECT_EQ(merge_recent_recipients({}, {"a", "b"}, {"c"}), (V{"c", "b", "a"}));
  EXPECT_EQ(merge_recent_recipients({"x@example.com", "anna@example.com"}, {"ANNA@example.com"}, {}),
            (V{"ANNA@example.com", "x@example.com"}));
  EXPECT_EQ(merge_recent_recipients({}, {"a@x", "b@x", "A@X"}, {}), (V{"A@X", "b@x"}));
  EXPECT_EQ(merge_recent_recipients({"\xC3\x89@x"}, {"\xC3\xA9@x"}, {}), (V{"\xC3\xA9@x", "\xC3\x89@x"}));
  V hundred;
  for (int i = 0; i < 100; ++i) hundred.push_back("r" + std::to_string(i) + "@x");
  V merged = merge_recent_recipients(hundred, {"new@x"}, {});
  ASSERT_EQ(merged.size(), 100u);
  EXPECT_EQ(merged.front(), "new@x");
  EXPECT_EQ(merged.back(), "r98@x");
}

TEST_F(HistoriesTest, RecentRecipientsFileAndSuggestions) {
  remember_recent_recipients({"a@example.com", "b@example.com"}, {"c@example.com"});
  const auto path = app_data_file("recent-email-recipients.json");
  EXPECT_EQ(test::read_file(path), R"(["c@example.com","b@example.com","a@example.com"])");
  EXPECT_EQ(test::file_mode(path), 0600u);

  ASSERT_EQ(test::answer(test::call("save_business_contacts",
                                    {{"contacts", Json::array({{{"name", "Bee"}, {"email", "B@example.com"}},
                                                               {{"name", ""}, {"email", "z@example.com"}}})}})),
            "null");
  EXPECT_EQ(test::answer(test::call("email_recipients")),
            R"([{"email":"B@example.com","name":"Bee"},{"email":"z@example.com","name":""},)"
            R"({"email":"c@example.com","name":null},{"email":"a@example.com","name":null}])");

  test::write_file(path, "42");
  const std::string r = test::answer(test::call("email_recipients"));
  EXPECT_EQ(r.rfind("ERROR: ", 0), 0u) << r;
  remember_recent_recipients({"a@example.com"}, {});
  EXPECT_EQ(test::read_file(path), "42");
}

}  // namespace
}  // namespace zarvo::mail
