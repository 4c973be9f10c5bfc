// The stored mail lists (sent history, recent recipients, contacts) as damaged or grown files leave
// them: what each reading command answers, what the next write keeps, and that no other command
// waits while such a file is read.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <functional>
#include <mutex>
#include <thread>

#include "mail/recent_recipients.h"
#include "mail/sent_history.h"
#include "src/lib/command_table.h"
#include "src/lib/dispatcher.h"
#include "src/lib/managed_states.h"
#include "src/lib/storage.h"
#include "src/lib/task_pool.h"
#include "tests/mail/test_support.h"

namespace zarvo::mail {
namespace {

using test::Json;

constexpr const char* kHistoryName = "sent-email-history.json";
constexpr const char* kRecentName = "recent-email-recipients.json";
constexpr const char* kContactsName = "business-contacts.json";
constexpr std::size_t kBig = 30u << 20;

Json sent_of(const std::string& id, Json to, const std::string& subject) {
  return Json{{"id", id}, {"to", std::move(to)}, {"cc", Json::array()}, {"subject", subject}, {"sentAt", 7},
              {"attachmentName", nullptr}, {"pdfPath", nullptr}};
}
const Json kGoodSent = sent_of("0f8fad5b-d9cb-469f-a165-70867728950e", {"a@example.com"}, "Hi");

Json contact_of(const std::string& name, const std::string& email) { return {{"name", name}, {"email", email}}; }
Json suggestion(const std::string& email, Json name = nullptr) { return {{"email", email}, {"name", std::move(name)}}; }

// An address padded with 15 MB of blanks on each side.
std::string padded_address() { return std::string(kBig / 2, ' ') + "p@example.com" + std::string(kBig / 2, ' '); }

class StoredListsTest : public ::testing::Test {
 protected:
  void SetUp() override { test::reset_data_folder(); }
  static std::filesystem::path file(const char* name) { return app_data_file(name); }
  static void store(const char* name, const std::string& text) { test::write_file(file(name), text); }
};

// Item by item, what a damaged list answers: only its good entries, or a short error.
TEST_F(StoredListsTest, EachReadingCommandAnswersTheGoodEntriesOfADamagedList) {
  const std::string dup_key_entry = R"({"id":"0f8fad5b-d9cb-469f-a165-70867728950e","id":"x","to":["b@x.com"],"cc":[],"subject":"s","sentAt":1})";
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, std::string>> files;
    const char* command;
    Json answered;
  };
  const Case cases[] = {
      {"recent: an address padded with 30 MB of blanks is not offered",
       {{kRecentName, Json{"a@example.com", padded_address(), " b@example.com "}.dump()}},
       "email_recipients",
       {suggestion("a@example.com"), suggestion(" b@example.com ")}},
      {"recent: entries of the wrong shape are left out, not the list",
       {{kRecentName, R"(["a@example.com",5,{"id":1},null,["c@example.com"],"b@example.com"])"}},
       "email_recipients",
       {suggestion("a@example.com"), suggestion("b@example.com")}},
      {"history: entries of the wrong shape are left out, not the list",
       {{kHistoryName, "[5," + kGoodSent.dump() + R"(,{"id":1},"text",)" + dup_key_entry + "]"}},
       "sent_email_history",
       {kGoodSent}},
      {"history: an entry padded with 30 MB of blanks is not shown",
       {{kHistoryName, Json{sent_of("0f8fad5b-d9cb-469f-a165-70867728950f", {padded_address()}, "s"), kGoodSent}.dump()}},
       "sent_email_history",
       {kGoodSent}},
      {"contacts: each element is shown as far as it can be; one that cannot be shown is left out",
       {{kContactsName, R"([5,{"name":"Ann","email":"ann@x.com"},{"id":1},{"name":"B","email":7},{"name":"C"},)"
                        R"({"name":"Dup","name":"D","email":"d@x.com"},["Zed","z@x.com"],{"email":"boss@x.com"},)"
                        R"({"name":"Bank","email":null},{"name":7,"email":8}])"}},
       "business_contacts",
       {contact_of("Ann", "ann@x.com"), contact_of("B", ""), contact_of("C", ""), contact_of("Zed", "z@x.com"),
        contact_of("", "boss@x.com"), contact_of("Bank", "")}},
      {"suggestions: a contact list that cannot be read leaves the recent recipients offered",
       {{kContactsName, "[{\"name\":"}, {kRecentName, R"(["r@example.com"])"}},
       "email_recipients",
       {suggestion("r@example.com")}},
      {"suggestions: a contacts file that holds no list leaves the recent recipients offered",
       {{kContactsName, "42"}, {kRecentName, R"(["r@example.com"])"}},
       "email_recipients",
       {suggestion("r@example.com")}},
      {"suggestions: contacts that break the rules are shown in Contacts but not offered",
       {{kContactsName, Json{contact_of("Ann", "ann@x.com"), contact_of("Sp", "s p@x.com"), contact_of("Pad", padded_address()),
                             contact_of(std::string(kBig, 'n'), "big@x.com")}.dump()}},
       "email_recipients",
       {suggestion("ann@x.com", "Ann")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::reset_data_folder();
    for (const auto& [name, text] : c.files) store(name, text);
    const std::string answer = test::answer(test::call(c.command));
    ASSERT_NE(answer.rfind("ERROR: ", 0), 0u) << answer.substr(0, 300);
    EXPECT_EQ(std::string(c.command) == "business_contacts" ? test::without_refs(answer) : Json::parse(answer), c.answered);
    for (const auto& [name, text] : c.files) EXPECT_EQ(test::read_file(file(name)), text) << name << " was rewritten";
  }
}

// A file that cannot be parsed answers the reader's own sentence: where it stopped (line and
// column) and why, quoting at most 60 characters of the file, never the JSON library's tag; a file
// nested deeper than any record is refused before it is built.
TEST_F(StoredListsTest, ABrokenFileAnswersAShortError) {
  const std::string text(kBig, 'a');
  const struct {
    const char* what;
    std::string text;
    const char* where;  // the line and column where the reader stopped
    const char* says;   // why, besides the quoted token, when there is one
    bool quoted;        // the error quotes the token read last, which begins after the bracket
  } broken[] = {
      {"an unfinished 30 MB text", "[\"" + text, "line 1, column 31457283", "missing closing quote", true},
      {"a 30 MB text with a control character", "[\"" + text + "\x01\"]", "line 1, column 31457283",
       "control character U+0001 (SOH) must be escaped", true},
      {"a 30 MB number", "[" + std::string(kBig, '1') + "]", "line 1, column 31457281", "number overflow", true},
      {"30 MB of opening brackets", std::string(kBig, '['), "line 1, column 258", "nested more than 256 deep", false},
      {"a Latin-1 byte on the second line", "[\n {\"name\": \"Jos\xE9\"}\n]", "line 2, column 16",
       "invalid string: ill-formed UTF-8 byte", false},
  };
  const struct {
    const char* file;
    const char* command;
  } lists[] = {{kHistoryName, "sent_email_history"}, {kRecentName, "email_recipients"}, {kContactsName, "business_contacts"}};
  for (const auto& l : lists) {
    for (const auto& b : broken) {
      SCOPED_TRACE(std::string(l.command) + ": " + b.what);
      test::reset_data_folder();
      store(l.file, b.text);
      const std::string answer = test::answer(test::call(l.command));
      ASSERT_EQ(answer.rfind("ERROR: ", 0), 0u) << answer.substr(0, 300);
      EXPECT_LT(answer.size(), 300u) << answer.substr(0, 300);
      EXPECT_EQ(answer.rfind(std::string("ERROR: parse error at ") + b.where + ": ", 0), 0u) << answer;
      EXPECT_NE(answer.find(b.says), std::string::npos) << answer;
      EXPECT_EQ(answer.find("json.exception"), std::string::npos) << answer;
      if (b.quoted) {
        EXPECT_NE(answer.find(b.text.substr(1, 60)), std::string::npos) << answer;
      }
      EXPECT_EQ(answer.find(b.text.substr(1, 61)), std::string::npos) << answer;
    }
  }
}

// The read-then-write cycle of a send: every stored element is written back exactly as it was
// stored, those that cannot be read included; only an address of the message replaces its equal.
TEST_F(StoredListsTest, ASendWritesBackEveryStoredElement) {
  const std::string padded = padded_address();
  const Json odd_sent = sent_of("not-an-id", {"Ann <ann@x.com>"}, "line\nbreak");

  store(kRecentName, Json{"a@example.com", 5, "no address", padded, {{"id", 1}}, "B@example.com"}.dump());
  remember_recent_recipients({"n@example.com", "b@example.com"}, {});
  EXPECT_EQ(test::read_file(file(kRecentName)),
            Json({"b@example.com", "n@example.com", "a@example.com", 5, "no address", padded, {{"id", 1}}}).dump());

  const std::string kept = odd_sent.dump() + ",5," + kGoodSent.dump() + R"(,{"id":1},{"id":"x", "sentAt": -1.50})";
  store(kHistoryName, "[" + kept + "]");
  record_sent_email({"n@example.com"}, {}, "new", std::nullopt, std::nullopt);
  const std::string written = test::read_file(file(kHistoryName));
  EXPECT_TRUE(written.ends_with("}," + kept + "]")) << written;
  const Json history = Json::parse(written);
  ASSERT_EQ(history.size(), 6u);
  EXPECT_EQ(history[0]["subject"], "new");
  // The history still shows only what a send could have written.
  const Json shown = Json::parse(test::answer(test::call("sent_email_history")));
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0]["subject"], "new");
  EXPECT_EQ(shown[1], kGoodSent);
}

// Contacts are read as stored, so that the user sees every one of them, and a save of the shown
// list keeps them; the rules judge what the user adds or changes.
TEST_F(StoredListsTest, ContactsAreShownAsStoredAndKeptThroughASave) {
  const Json ann = contact_of("Ann", "ann@x.com");
  const Json spaced = contact_of("Spaced", "s p@x.com");
  const Json repeat = contact_of("Ann again", "ANN@X.COM");
  const Json long_name = contact_of(std::string(600, 'n'), "long@x.com");
  const Json stored = {ann, spaced, repeat, long_name};
  const Json nina = contact_of("Nina", "nina@x.com");
  Json many = Json::array();
  for (int i = 0; i < 5003; ++i) many.push_back(contact_of("n", "c" + std::to_string(i) + "@x.com"));
  auto without_last = [](Json list) {
    list.erase(list.size() - 1);
    return list;
  };
  auto with = [](Json list, const Json& extra) {
    list.push_back(extra);
    return list;
  };

  const std::string kInvalid = "ERROR: Invalid contact information";
  const std::string kDuplicate = "ERROR: This email is already in Contacts.";
  struct Case {
    const char* what;
    Json stored;
    Json saved;
    std::string answer;
  };
  const Case cases[] = {
      {"a new contact beside old ones that break the rules", stored, with(stored, nina), "null"},
      {"an old contact removed", stored, Json{ann, repeat, long_name}, "null"},
      {"an old contact mended", stored, Json{ann, contact_of("Spaced", "sp@x.com"), repeat, long_name}, "null"},
      {"an old contact changed but still breaking a rule", stored,
       Json{ann, contact_of("Spaced!", "s p@x.com"), repeat, long_name}, kInvalid},
      {"a new contact repeating an address", stored, with(stored, contact_of("Third", "Ann@x.com")), kDuplicate},
      {"an old contact given twice", stored, with(stored, spaced), kInvalid},
      {"an old valid contact given twice", stored, with(stored, ann), kDuplicate},
      {"a stored valid contact given twice", Json{ann}, Json{ann, ann}, kDuplicate},
      {"an old list over 5,000 with one removed", many, without_last(many), "null"},
      {"an old list over 5,000 with one changed", many, with(without_last(many), nina), "null"},
      {"an old list over 5,000 with one added", many, with(many, nina), kInvalid},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::reset_data_folder();
    const std::string text = c.stored.dump(2);
    store(kContactsName, text);
    EXPECT_EQ(test::without_refs(test::answer(test::call("business_contacts"))), c.stored) << "not shown as stored";
    EXPECT_EQ(test::answer(test::call("save_business_contacts", {{"contacts", c.saved}})), c.answer);
    if (c.answer == "null") {
      EXPECT_EQ(Json::parse(test::read_file(file(kContactsName))), c.saved);
      EXPECT_EQ(test::without_refs(test::answer(test::call("business_contacts"))), c.saved);
    } else {
      EXPECT_EQ(test::read_file(file(kContactsName)), text) << "a refused save changed the file";
    }
  }
}

// The contacts file as the program writes it, from each element's text.
std::string contacts_text(const std::vector<std::string>& elements) {
  if (elements.empty()) return "[]";
  std::string out = "[\n  ";
  for (std::size_t i = 0; i < elements.size(); ++i) out += (i ? ",\n  " : "") + elements[i];
  return out + "\n]";
}
std::string written_contact(const std::string& name, const std::string& email) {
  return "{\n    \"name\": \"" + name + "\",\n    \"email\": \"" + email + "\"\n  }";
}

// A save names each listed contact by the ref business_contacts gave it (or else by what it shows)
// and writes it back exactly as it was stored; an element that cannot be shown keeps its place
// among the others; a contact shown only in part can be mended or removed like any other.
TEST_F(StoredListsTest, ContactsAreKeptByTheirRefAndWhatCannotBeShownKeepsItsPlace) {
  const std::vector<std::string> e = {
      R"({"name":"Ann","email":"ann@x.com"})",            // 0: shown
      "5",                                                 // 1: cannot be shown
      R"({"email":"boss@x.com"})",                         // 2: shown without a name
      R"({"name":7,"email":"x@x.com"})",                   // 3: shown as "" x@x.com
      R"({"name":null, "email":"x@x.com"})",               // 4: shown alike
      R"({"id":1})",                                       // 5: cannot be shown
      R"({"name":"Zed","name":"Z","email":"z@x.com"})",    // 6: a key given twice: cannot be shown
  };
  const std::string stored = contacts_text(e);
  auto pick = [&](std::initializer_list<std::size_t> at) {
    std::vector<std::string> out;
    for (std::size_t i : at) out.push_back(e[i]);
    return out;
  };
  auto with = [](std::vector<std::string> list, std::size_t at, const std::string& text) {
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), text);
    return list;
  };

  struct Case {
    const char* what;
    std::function<Json(Json rows)> change;  // the page's change of the listed rows
    std::string answer;
    std::vector<std::string> written;  // the file's elements after the save
  };
  const Json nina = contact_of("Nina", "nina@x.com");
  auto erase = [](Json rows, std::size_t at) {
    rows.erase(at);
    return rows;
  };
  const Case cases[] = {
      {"a new contact appended", [&](Json rows) { return rows.push_back(nina), rows; }, "null",
       with(pick({0, 1, 2, 3, 4, 5, 6}), 7, written_contact("Nina", "nina@x.com"))},
      {"the first of two contacts shown alike removed", [&](Json rows) { return erase(rows, 2); }, "null",
       pick({0, 1, 2, 4, 5, 6})},
      {"the second of them removed", [&](Json rows) { return erase(rows, 3); }, "null", pick({0, 1, 2, 3, 5, 6})},
      {"a contact without a name mended", [&](Json rows) { return rows[1] = contact_of("Boss", "boss@x.com"), rows; },
       "null", with(pick({0, 1, 3, 4, 5, 6}), 2, written_contact("Boss", "boss@x.com"))},
      {"the first contact removed", [&](Json rows) { return erase(rows, 0); }, "null", pick({1, 2, 3, 4, 5, 6})},
      {"every contact removed", [](Json) { return Json::array(); }, "null", pick({1, 5, 6})},
      {"the list sent back without refs",
       [](Json rows) {
         for (Json& r : rows) r.erase("ref");
         return rows;
       },
       "null", pick({0, 1, 2, 3, 4, 5, 6})},
      {"a changed contact is judged: it may not take the email of another",
       [](Json rows) {
         rows[2]["name"] = "Seven";
         return rows;
       },
       "ERROR: This email is already in Contacts.", e},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::reset_data_folder();
    store(kContactsName, stored);
    const Json rows = Json::parse(test::answer(test::call("business_contacts")));
    ASSERT_EQ(test::without_refs(rows.dump()), Json({contact_of("Ann", "ann@x.com"), contact_of("", "boss@x.com"),
                                                     contact_of("", "x@x.com"), contact_of("", "x@x.com")}));
    EXPECT_EQ(test::answer(test::call("save_business_contacts", {{"contacts", c.change(rows)}})), c.answer);
    EXPECT_EQ(test::read_file(file(kContactsName)), contacts_text(c.written));
  }
}

// A stored contact list that cannot be read as a whole (a byte that is no UTF-8, a cut end, a name
// nested 300 deep) is never replaced by a save: the save is refused, saying why and what to do.
TEST_F(StoredListsTest, AContactListThatCannotBeReadIsNeverSavedOver) {
  std::string many = "[";
  for (int i = 0; i < 30; ++i) many += R"({"name":"Person )" + std::to_string(i) + R"(","email":"p)" + std::to_string(i) + R"(@x.com"},)";
  const std::string deep = std::string(300, '[') + "\"n\"" + std::string(300, ']');
  const struct {
    const char* what;
    std::string text;
  } flaws[] = {
      {"a Latin-1 name", many + "{\"name\":\"Jos\xE9\",\"email\":\"jose@x.com\"}]"},
      {"a cut end", many.substr(0, many.size() - 20)},
      {"a name nested 300 deep", many + R"({"name":)" + deep + R"(,"email":"deep@x.com"}])"},
  };
  const std::string path_text = file(kContactsName).string();
  for (const auto& f : flaws) {
    SCOPED_TRACE(f.what);
    test::reset_data_folder();
    store(kContactsName, f.text);
    const std::string read = test::answer(test::call("business_contacts"));
    ASSERT_EQ(read.rfind("ERROR: parse error at line 1, column ", 0), 0u) << read;
    const std::string why = read.substr(7);
    for (const Json& list : {Json{contact_of("Nina", "nina@x.com")}, Json::array()}) {
      EXPECT_EQ(test::answer(test::call("save_business_contacts", {{"contacts", list}})),
                "ERROR: Contacts were not saved: the saved contacts in \"" + path_text + "\" could not be read (" + why +
                    "). Repair that file or move it away, then try again.");
      EXPECT_EQ(test::read_file(file(kContactsName)), f.text);
    }
  }
}

// The dispatcher as the shell drives it, with every answer recorded in the order it came.
class Dispatching {
 public:
  Dispatching() { register_mail_commands(table_); }

  // Dispatches on this thread, as the UI thread does; `name` tells the answer apart.
  void invoke(const std::string& name, Json args = Json::object()) {
    CommandCall call;
    call.name = name;
    call.window = "main";
    call.args = std::move(args);
    ASSERT_TRUE(dispatcher_.invoke(std::move(call), [this, name](CommandResult r) {
      std::lock_guard<std::mutex> lock(mu_);
      answers_.emplace_back(name, test::answer(r));
      cv_.notify_all();
    }));
  }
  // The answers so far, in order.
  std::vector<std::pair<std::string, std::string>> answers() {
    std::lock_guard<std::mutex> lock(mu_);
    return answers_;
  }
  // Waits for the answer of `name`; empty when none came before the guard ran out.
  std::string wait_answer(const std::string& name) {
    std::unique_lock<std::mutex> lock(mu_);
    std::string out;
    cv_.wait_for(lock, std::chrono::seconds(60), [&] {
      for (const auto& [n, a] : answers_) {
        if (n != name) continue;
        out = a;
        return true;
      }
      return false;
    });
    return out;
  }

 private:
  CommandTable table_;
  ManagedStates states_;
  test::TestApp app_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::pair<std::string, std::string>> answers_;
  // Declared last: its threads end before what they answer into goes.
  TaskPool pool_;
  Dispatcher dispatcher_{table_, states_, app_, pool_};
};

// Holds the reading of a list file: the file is a pipe whose content is written only when the test
// lets it go, so the read is known to be under way while other commands are called.
class HeldFile {
 public:
  explicit HeldFile(const std::filesystem::path& path) : path_(path) {
    if (::mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo");
    writer_ = std::thread([this] {
      // Opening for writing returns once the reader has opened the file.
      const int fd = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
      reading_.set_value();
      // The guard only ends a test whose other command never came while the read was held.
      release_.get_future().wait_for(std::chrono::seconds(20));
      std::lock_guard<std::mutex> lock(mu_);
      for (std::size_t off = 0; fd >= 0 && off < content_.size();) {
        const ssize_t n = ::write(fd, content_.data() + off, content_.size() - off);
        if (n <= 0) break;
        off += static_cast<std::size_t>(n);
      }
      if (fd >= 0) ::close(fd);
    });
  }
  ~HeldFile() {
    release("");
    writer_.join();
  }
  // Waits until the program has opened the file for reading.
  bool wait_reading() {
    return reading_future_.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
  }
  // Lets the read finish with `content`.
  void release(const std::string& content) {
    std::lock_guard<std::mutex> lock(mu_);
    if (released_) return;
    released_ = true;
    content_ = content;
    release_.set_value();
  }

 private:
  std::filesystem::path path_;
  std::promise<void> reading_;
  std::future<void> reading_future_ = reading_.get_future();
  std::promise<void> release_;
  std::mutex mu_;
  bool released_ = false;
  std::string content_;
  std::thread writer_;
};

TEST_F(StoredListsTest, OtherCommandsAreAnsweredWhileAListIsRead) {
  const struct {
    const char* command;
    Json args;
    const char* held;
    std::string content;
    std::string answer;
  } cases[] = {
      {"sent_email_history", Json::object(), kHistoryName, Json{kGoodSent}.dump(),
       R"([{"id":"0f8fad5b-d9cb-469f-a165-70867728950e","to":["a@example.com"],"cc":[],"subject":"Hi","sentAt":7,)"
       R"("attachmentName":null,"pdfPath":null}])"},
      {"business_contacts", Json::object(), kContactsName, Json{contact_of("Ann", "ann@x.com")}.dump(),
       R"([{"name":"Ann","email":"ann@x.com"}])"},
      {"email_recipients", Json::object(), kContactsName, Json{contact_of("Ann", "ann@x.com")}.dump(),
       R"([{"email":"ann@x.com","name":"Ann"},{"email":"r@example.com","name":null}])"},
      {"save_business_contacts", {{"contacts", Json{contact_of("Bo", "bo@x.com")}}}, kContactsName, "[]", "null"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    test::reset_data_folder();
    store(kRecentName, R"(["r@example.com"])");
    Dispatching d;
    {
      HeldFile held(file(c.held));
      d.invoke(c.command, c.args);
      ASSERT_TRUE(held.wait_reading());
      // A quick command is answered on the calling thread at once, another list command on its own.
      const std::string other = c.held == std::string(kHistoryName) ? "business_contacts" : "sent_email_history";
      d.invoke("email_config");
      d.invoke(other);
      EXPECT_EQ(d.wait_answer(other), "[]");
      const auto before = d.answers();
      held.release(c.content);
      const std::string answer = d.wait_answer(c.command);
      if (c.command == std::string("business_contacts"))
        EXPECT_EQ(test::without_refs(answer), Json::parse(c.answer));
      else
        EXPECT_EQ(answer, c.answer);
      ASSERT_EQ(before.size(), 2u) << "the held command answered first, or another command waited for it";
      EXPECT_EQ(before[0].first, "email_config");
      EXPECT_EQ(before[1].first, other);
    }
  }
}

}  // namespace
}  // namespace zarvo::mail
