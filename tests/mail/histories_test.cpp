// Sent history and recent recipients: stored formats, merging, and the two reading commands.
#include <gtest/gtest.h>

#include "mail/recent_recipients.h"
#include "mail/sent_history.h"
#include "src/lib/storage.h"
#include "tests/mail/test_support.h"

namespace zarvo::mail {
namespace {

using test::Json;

// Every test starts from a freshly reset data folder, so a history or recipient file written by
// one test can't change the outcome of the next.
class HistoriesTest : public ::testing::Test {
 protected:
  void SetUp() override { test::reset_data_folder(); }
};

TEST_F(HistoriesTest, SentHistoryIsKeptNewestFirstInItsFormat) {
  // With no history file yet, the command answers an empty list, not an error.
  EXPECT_EQ(test::answer(test::call("sent_email_history")), "[]");
  record_sent_email({" a@example.com"}, {}, "first", std::nullopt, std::nullopt);
  // Recorded second, so it must end up at index 0, with the entry above it at index 1.
  record_sent_email({"b@example.com"}, {"c@example.com"}, "second", "report.pdf", "/home/u/report.pdf");

  const auto path = app_data_file("sent-email-history.json");
  // Only the owner may read or write the file, as it holds addresses and subjects.
  EXPECT_EQ(test::file_mode(path), 0600u);
  const Json stored = Json::parse(test::read_file(path));
  ASSERT_EQ(stored.size(), 2u);
  const std::string text = test::read_file(path);
  const Json& newest = stored[0];
  // The text keeps the written key order, compact.
  const std::string first_entry = text.substr(0, text.find('}') + 1);
  EXPECT_EQ(first_entry.substr(0, 8), "[{\"id\":\"");
  // The id differs on each run, so its value can't be compared. The cut skips the 8 characters of
  // `[{"id":"` and the 36 of the id, leaving the text from the id's closing quote on. Finding the
  // entry's end by the first `}` works because no field here contains that character.
  const std::string tail = first_entry.substr(8 + 36);
  EXPECT_EQ(tail,
            R"(","to":["b@example.com"],"cc":["c@example.com"],"subject":"second","sentAt":)" +
                std::to_string(newest["sentAt"].get<std::uint64_t>()) +
                R"(,"attachmentName":"report.pdf","pdfPath":"/home/u/report.pdf"})");
  EXPECT_EQ(stored[1]["to"], Json::array({" a@example.com"}));  // as the page sent it
  EXPECT_TRUE(stored[1]["attachmentName"].is_null());
  EXPECT_NE(stored[0]["id"], stored[1]["id"]);
  // A lower bound is enough here, since the exact clock value can't be known in advance; the
  // comparison above takes the number from the file itself.
  EXPECT_GT(newest["sentAt"].get<std::uint64_t>(), 1600000000u);

  // The answer must match the stored file byte for byte, so key order and spacing are the same in
  // both.
  EXPECT_EQ(test::answer(test::call("sent_email_history")), text);
}

// A lower-case version 4 UUID: the third group starts with 4 and the fourth with a. The id has to
// keep this form, because entries whose id breaks it are left out, as the last test of this
// fixture shows.
constexpr const char* kId = "0f8fad5b-d9cb-469f-a165-70867728950e";

TEST_F(HistoriesTest, SentHistoryReading) {
  const auto path = app_data_file("sent-email-history.json");
  const std::string id = kId;
  // The unknown key `extra` is dropped, and the two absent attachment keys are read as null. Only
  // those two may be absent.
  test::write_file(path, R"([{"id":")" + id + R"(","to":["a@x"],"cc":[],"subject":"s","sentAt":5,"extra":true}])");
  EXPECT_EQ(test::answer(test::call("sent_email_history")),
            R"([{"id":")" + id + R"(","to":["a@x"],"cc":[],"subject":"s","sentAt":5,"attachmentName":null,"pdfPath":null}])");

  // An entry may also be stored as an array, its values matched to fields by position in the same
  // order as the written keys. The answer still uses the object form.
  test::write_file(path, R"([[")" + id + R"(",["a@x"],[],"s",5,"p.pdf","/p.pdf"]])");
  EXPECT_EQ(test::answer(test::call("sent_email_history")),
            R"([{"id":")" + id + R"(","to":["a@x"],"cc":[],"subject":"s","sentAt":5,"attachmentName":"p.pdf","pdfPath":"/p.pdf"}])");

  // A file that is no list cannot be read at all: the command fails, and a send leaves it as it is.
  for (const char* bad : {"{", "7", R"({"id":"x"})", "[1,", ""}) {
    test::write_file(path, bad);
    const std::string r = test::answer(test::call("sent_email_history"));
    // `rfind` with position 0 can match only at the start of the string, so this checks for a
    // prefix.
    EXPECT_EQ(r.rfind("ERROR: ", 0), 0u) << bad;
    // The send must not throw and must not replace the unreadable file with a new one-entry list,
    // which would destroy whatever the user could still recover from it.
    record_sent_email({"a@b"}, {}, "s", std::nullopt, std::nullopt);
    EXPECT_EQ(test::read_file(path), bad);
  }
  test::write_file(path, R"({"id":"x"})");
  // The text `{"id":"x"}` is 10 characters long, so column 10 is its closing brace: the whole map
  // has been read when the error is reported.
  EXPECT_EQ(test::answer(test::call("sent_email_history")), "ERROR: invalid type: map, expected a sequence at line 1, column 10");

  // An entry without a required key, or with a key given twice, is left out; the others are shown.
  test::write_file(path, R"([{"id":"x","to":[],"cc":[],"subject":"s"},{"id":")" + id +
                             R"(","to":["a@x"],"cc":[],"subject":"s","sentAt":5,"subject":"t"},)"
                             R"({"id":")" + id + R"(","to":["a@x"],"cc":[],"subject":"s","sentAt":5}])");
  // Only the third entry survives: the first lacks `sentAt` and the second gives `subject` twice.
  EXPECT_EQ(test::answer(test::call("sent_email_history")),
            R"([{"id":")" + id + R"(","to":["a@x"],"cc":[],"subject":"s","sentAt":5,"attachmentName":null,"pdfPath":null}])");
}

// The history's text is built entry by entry: every string comes out as the JSON library's compact
// form writes it and reads back as written; a byte that is no UTF-8 reads back as U+FFFD.
TEST_F(HistoriesTest, SentHistoryTextWritesStringsAsTheJsonLibraryDoes) {
  // The samples cover short escapes, control characters with no short escape, multi-byte UTF-8 and
  // a slash. The one with an embedded NUL is given its length of 6, because building it from the
  // bare literal would stop after "nul".
  const std::string texts[] = {
      "", "plain", "say \"hi\"", "back\\slash", "line\nbreak\r\t\b\f", std::string("nul\0in", 6),
      "\x01\x1f\x7f", "Zo\xC3\xAB \xE2\x82\xAC \xF0\x9F\x98\x80", "</script>",
  };
  for (const std::string& t : texts) {
    // The sample goes into a list element, a plain string and an optional string at once, so a
    // field written without the shared escaping would show up.
    const std::string text = sent_history_text({SentEmail{kId, {t, "b"}, {}, t, 5, t, std::nullopt}});
    // The library's own output is the yardstick, so the expected escapes aren't spelled out by
    // hand.
    const std::string written = Json(t).dump();
    EXPECT_EQ(text, R"([{"id":")" + std::string(kId) + R"(","to":[)" + written + R"(,"b"],"cc":[],"subject":)" +
                        written + R"(,"sentAt":5,"attachmentName":)" + written + R"(,"pdfPath":null}])")
        << t;
    const Json back = Json::parse(text);
    EXPECT_EQ(back[0]["subject"], t);
    EXPECT_EQ(back[0]["to"][0], t);
    EXPECT_EQ(back[0]["attachmentName"], t);
  }
  // The byte C3 opens a two-byte sequence, but a space follows. Just the stray byte is replaced,
  // and the space must survive. FF can't occur in UTF-8 at all.
  const Json bad = Json::parse(sent_history_text({SentEmail{kId, {}, {}, "bad \xC3 byte", 5, {}, "/a\xFF"}}));
  EXPECT_EQ(bad[0]["subject"], "bad \xEF\xBF\xBD byte");
  EXPECT_EQ(bad[0]["pdfPath"], "/a\xEF\xBF\xBD");
  EXPECT_EQ(sent_history_text({}), "[]");
}

TEST_F(HistoriesTest, RecentRecipientsMerge) {
  using V = std::vector<std::string>;
  // Addresses are moved to the front one after another, `to` before `cc`, so the last one handled
  // comes first: a, then b, then c gives c, b, a.
  EXPECT_EQ(merge_recent_recipients({}, {"a", "b"}, {"c"}), (V{"c", "b", "a"}));
  // The match ignores ASCII case. The old spelling is removed and the one just used takes its
  // place at the front.
  EXPECT_EQ(merge_recent_recipients({"x@example.com", "anna@example.com"}, {"ANNA@example.com"}, {}),
            (V{"ANNA@example.com", "x@example.com"}));
  // Repeats within one send follow the same rule: A@X removes a@x and goes in front of b@x.
  EXPECT_EQ(merge_recent_recipients({}, {"a@x", "b@x", "A@X"}, {}), (V{"A@X", "b@x"}));
  // Case folding stops at ASCII, so the capital and small accented e count as two different
  // addresses.
  EXPECT_EQ(merge_recent_recipients({"\xC3\x89@x"}, {"\xC3\xA9@x"}, {}), (V{"\xC3\xA9@x", "\xC3\x89@x"}));
  V hundred;
  // The list starts full with r0 to r99, so one new address pushes out r99 and leaves r98 last.
  for (int i = 0; i < 100; ++i) hundred.push_back("r" + std::to_string(i) + "@x");
  V merged = merge_recent_recipients(hundred, {"new@x"}, {});
  ASSERT_EQ(merged.size(), 100u);
  EXPECT_EQ(merged.front(), "new@x");
  EXPECT_EQ(merged.back(), "r98@x");

  // An element that is no address keeps its place and does not count towards the 100.
  std::vector<RecentEntry> stored;
  // Each entry carries its raw JSON text and, if it is an address, the decoded value. The two odd
  // elements follow r49 and r99, which makes 102 elements in all.
  for (int i = 0; i < 100; ++i) {
    stored.push_back({"\"r" + std::to_string(i) + "@x\"", "r" + std::to_string(i) + "@x"});
    if (i == 49 || i == 99) stored.push_back({"{\"odd\": " + std::to_string(i) + "}", std::nullopt});
  }
  // After new@x and R7@x move to the front and the old r7 goes, there are 101 addresses, so r99 is
  // dropped. The 100 left plus the two odd elements make 102. From r8 on, each address sits one
  // place later than its number until the first odd element, and two places later after it.
  const std::vector<RecentEntry> kept = merge_recent_entries(stored, {"new@x", "R7@x"}, {});
  std::vector<std::string> texts;
  for (const RecentEntry& e : kept) texts.push_back(e.text);
  ASSERT_EQ(texts.size(), 102u);
  EXPECT_EQ(texts[0], "\"R7@x\"");
  EXPECT_EQ(texts[1], "\"new@x\"");
  EXPECT_EQ(texts[50], "\"r49@x\"");  // r7 went to the front
  EXPECT_EQ(texts[51], "{\"odd\": 49}");
  EXPECT_EQ(texts[100], "\"r98@x\"");
  EXPECT_EQ(texts[101], "{\"odd\": 99}");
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

  // 42 is valid JSON but no list, so reading fails, and remembering a new recipient must leave the
  // file alone.
  test::write_file(path, "42");
  const std::string r = test::answer(test::call("email_recipients"));
  EXPECT_EQ(r.rfind("ERROR: ", 0), 0u) << r;
  remember_recent_recipients({"a@example.com"}, {});
  EXPECT_EQ(test::read_file(path), "42");
}

// Entries of the recent list and the history that break the rules of what the program writes are
// neither offered nor shown, and the file is not rewritten for that.
TEST_F(HistoriesTest, StoredListsOfferOnlyEntriesThatMeetTheirRules) {
  const std::string huge = std::string(30u << 20, 'a') + "@example.com";
  const std::string long_address = std::string(1u << 20, 'b') + "@example.com";
  const std::string id = kId;
  // Callers pass `Json::array()` for an empty list, because empty braces would make a JSON null
  // instead.
  auto sent = [&](const std::string& id_text, Json to, Json cc, const std::string& subject, Json name, Json pdf) {
    return Json{{"id", id_text}, {"to", to}, {"cc", cc}, {"subject", subject}, {"sentAt", 7},
                {"attachmentName", name}, {"pdfPath", pdf}};
  };
  // The upper-case extension shows that the check on the attachment name ignores case.
  const Json good_sent = sent(id, {"a@example.com"}, {"c@example.com"}, "Hi", "r.PDF", "/home/u/r.pdf");
  Json fifty = Json::array();
  for (int i = 0; i < 50; ++i) fifty.push_back("r" + std::to_string(i) + "@x");
  // 50 `to` addresses without any `cc` are accepted, and this 51st makes the entry invalid.
  Json fifty_one = fifty;
  fifty_one.push_back("one@x");
  // This holds 101 addresses despite its name, one more than may be offered, so r100@x must be
  // missing from the answer.
  Json hundred = Json::array();
  for (int i = 0; i < 101; ++i) hundred.push_back("r" + std::to_string(i) + "@x");
  Json first_hundred = Json::array();
  for (int i = 0; i < 100; ++i) first_hundred.push_back({{"email", hundred[i]}, {"name", nullptr}});

  // `stored` is written to the file and `answered` is what the command must return. Limits are
  // tested on both sides: a subject of 998 characters passes and 999 fails; a name of 1020 + 4 =
  // 1024 characters passes and 1021 + 4 = 1025 fails. A stored path needs an attachment name, must
  // be absolute and must end in the PDF extension. On reading, the first spelling of a repeated
  // recent address wins, unlike in merging, where the latest does.
  const struct {
    const char* what;
    const char* file;
    const char* command;
    Json stored;
    Json answered;
  } cases[] = {
      {"recent: a 30 MB address, forms the builder refuses, ASCII-case repeats", "recent-email-recipients.json",
       "email_recipients",
       {"a@example.com", huge, "Anna <anna@example.com>", "no-at-sign", "@example.com", std::string(65, 'l') + "@x",
        "a@-x.com", "A@EXAMPLE.COM", " b@example.com", "e@\xC3\x89.example", "e@\xC3\xA9.example"},
       {{{"email", "a@example.com"}, {"name", nullptr}}, {{"email", " b@example.com"}, {"name", nullptr}},
        {{"email", "e@\xC3\x89.example"}, {"name", nullptr}}, {{"email", "e@\xC3\xA9.example"}, {"name", nullptr}}}},
      {"recent: the first 100 only", "recent-email-recipients.json", "email_recipients", hundred, first_hundred},
      {"history: each rule broken once", "sent-email-history.json", "sent_email_history",
       {good_sent,
        sent("x", {"a@x"}, Json::array(), "s", nullptr, nullptr),
        sent("0F8FAD5B-D9CB-469F-A165-70867728950E", {"a@x"}, Json::array(), "s", nullptr, nullptr),
        sent("0f8fad5b-d9cb-169f-a165-70867728950e", {"a@x"}, Json::array(), "s", nullptr, nullptr),
        sent(id, Json::array(), {"c@x"}, "s", nullptr, nullptr),
        sent(id, fifty_one, Json::array(), "s", nullptr, nullptr),
        sent(id, {long_address}, Json::array(), "s", nullptr, nullptr),
        sent(id, {"a@x"}, {"Cee <c@x>"}, "s", nullptr, nullptr),
        sent(id, {"a@x"}, Json::array(), std::string(999, 's'), nullptr, nullptr),
        sent(id, {"a@x"}, Json::array(), "line\nbreak", nullptr, nullptr),
        sent(id, {"a@x"}, Json::array(), "s", "dir/r.pdf", nullptr),
        sent(id, {"a@x"}, Json::array(), "s", "r.txt", nullptr),
        sent(id, {"a@x"}, Json::array(), "s", std::string(1021, 'n') + ".pdf", nullptr),
        sent(id, {"a@x"}, Json::array(), "s", "r.zip", "/home/u/r.pdf"),
        sent(id, {"a@x"}, Json::array(), "s", nullptr, "/home/u/r.pdf"),
        sent(id, {"a@x"}, Json::array(), "s", "r.pdf", "home/u/r.pdf"),
        sent(id, {"a@x"}, Json::array(), "s", "r.pdf", "/home/u/r.pdf.bak"),
        sent(id, fifty, Json::array(), std::string(998, 's'), std::string(1020, 'n') + ".zip", nullptr)},
       {good_sent, sent(id, fifty, Json::array(), std::string(998, 's'), std::string(1020, 'n') + ".zip", nullptr)}},
  };
  for (const auto& c : cases) {
    // `SetUp` runs once for the whole test, so each case needs its own reset to start with just
    // the file it writes.
    test::reset_data_folder();
    const auto path = app_data_file(c.file);
    const std::string text = c.stored.dump();
    test::write_file(path, text);
    const std::string answer = test::answer(test::call(c.command));
    // An error text isn't JSON, so the test must stop before parsing it. The message is cut to 300
    // characters because some cases hold strings of many megabytes.
    ASSERT_NE(answer.rfind("ERROR: ", 0), 0u) << c.what << ": " << answer.substr(0, 300);
    EXPECT_EQ(Json::parse(answer), c.answered) << c.what;
    // Filtering happens on the way out only; the refused entries must still be in the file.
    EXPECT_EQ(test::read_file(path), text) << c.what << ": the file was rewritten";
  }
}

}  // namespace
}  // namespace zarvo::mail
