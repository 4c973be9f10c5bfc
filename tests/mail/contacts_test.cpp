// Business contacts: the checks of a save, the stored text, the CSV and its export.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "mail/contacts_csv.h"
#include "src/lib/storage.h"
#include "src/platform/dialogs.h"
#include "tests/mail/test_support.h"

namespace zarvo::mail {
namespace {

using test::Json;

// Answers the save dialog with a scripted path and remembers the request.
class ScriptedDialogs : public Dialogs {
 public:
  // An empty value stands for a cancelled dialog. The Export test sets this before its calls, and
  // the value stays in force until it is set again.
  std::optional<std::filesystem::path> answer;
  // Empty until save_file runs, so it also shows whether a dialog was opened at all.
  std::optional<SaveDialogRequest> last;
  std::vector<std::filesystem::path> open_files(const OpenDialogRequest&) override { return {}; }
  std::optional<std::filesystem::path> pick_folder(const FolderDialogRequest&) override { return std::nullopt; }
  std::optional<std::filesystem::path> save_file(const SaveDialogRequest& r) override {
    last = r;
    return answer;
  }
};

// Both keys are set here, so the case of a contact without an email has to write its JSON by hand.
Json contact(const std::string& name, const std::string& email) { return {{"name", name}, {"email", email}}; }

class ContactsTest : public ::testing::Test {
 protected:
  // Starts each test without a stored list; the first expectation of the round trip test depends
  // on it.
  void SetUp() override { test::reset_data_folder(); }
  // Turns the result into one text, "null" for success or a message after "ERROR: ", so a whole
  // outcome is checked with one comparison.
  std::string save(const Json& list) { return test::answer(test::call("save_business_contacts", {{"contacts", list}})); }
};

TEST_F(ContactsTest, StoredTextAndRoundTrip) {
  // With no file stored yet, the command answers an empty list and not an error.
  EXPECT_EQ(test::answer(test::call("business_contacts")), "[]");
  ASSERT_EQ(save(Json::array()), "null");
  const auto path = app_data_file("business-contacts.json");
  // Saving an empty list still writes a file, so a user who deletes the last contact gets "[]" on
  // disk.
  EXPECT_EQ(test::read_file(path), "[]");
  EXPECT_EQ(test::file_mode(path), 0600u);

  ASSERT_EQ(save(Json::array({contact("Zo\xC3\xAB", "zoe@example.com"), contact("", "a@b")})), "null");
  // The stored text is pinned byte by byte: two-space indentation, name before email, UTF-8 left
  // unescaped and no newline at the end. The second contact shows that an empty name is allowed.
  EXPECT_EQ(test::read_file(path),
            "[\n  {\n    \"name\": \"Zo\xC3\xAB\",\n    \"email\": \"zoe@example.com\"\n  },\n"
            "  {\n    \"name\": \"\",\n    \"email\": \"a@b\"\n  }\n]");
  // The raw literal is split around the two bytes of the letter because escapes are not
  // interpreted inside a raw string.
  EXPECT_EQ(test::without_refs(test::answer(test::call("business_contacts"))),
            Json::parse(R"([{"name":"Zo)" "\xC3\xAB" R"(","email":"zoe@example.com"},{"name":"","email":"a@b"}])"));
}

TEST_F(ContactsTest, SaveRulesAtTheirBoundaries) {
  const std::string kInvalid = "ERROR: Invalid contact information";
  const std::string kDuplicate = "ERROR: This email is already in Contacts.";
  // 310 letters plus the 10 bytes of "@example.c" give exactly the 320 bytes allowed; one "x" in
  // front makes 321.
  const std::string email320 = std::string(310, 'e') + "@example.c";
  ASSERT_EQ(email320.size(), 320u);
  Json many = Json::array();
  // The running number keeps the addresses apart, from c0 to c4999, so the duplicate rule cannot
  // interfere with the test of the count.
  for (int i = 0; i < 5000; ++i) many.push_back(contact("n", "c" + std::to_string(i) + "@example.com"));
  Json too_many = many;
  // This address is new as well, which leaves the count of 5001 as the one reason for refusal.
  too_many.push_back(contact("n", "last@example.com"));

  struct Case {
    const char* what;
    Json list;
    std::string expected;
  };
  // Limits are inclusive and in bytes. White space is refused and not trimmed, at the end as well
  // as inside, and this covers the no-break space. Duplicates are found with ASCII letters folded,
  // so two spellings of Anna's address clash while the upper and lower case of an accented letter
  // count as different. In the last case the bad third contact wins over the duplicate before it,
  // so validity takes precedence over the duplicate rule for the whole list.
  const Case cases[] = {
      {"5000 contacts", many, "null"},
      {"5001 contacts", too_many, kInvalid},
      {"name of 512 bytes", Json::array({contact(std::string(512, 'n'), "a@b")}), "null"},
      {"name of 513 bytes", Json::array({contact(std::string(513, 'n'), "a@b")}), kInvalid},
      {"email of 320 bytes", Json::array({contact("n", email320)}), "null"},
      {"email of 321 bytes", Json::array({contact("n", "x" + email320)}), kInvalid},
      {"trailing blank", Json::array({contact("n", "a@b ")}), kInvalid},
      {"no-break space", Json::array({contact("n", "a@\xC2\xA0" "b")}), kInvalid},
      {"tab", Json::array({contact("n", "a@\tb")}), kInvalid},
      {"no at sign", Json::array({contact("n", "ab")}), kInvalid},
      {"control character", Json::array({contact("n", "a@b\x7f")}), kInvalid},
      {"ASCII case duplicates", Json::array({contact("a", "Anna@Example.com"), contact("b", "anna@example.COM")}),
       kDuplicate},
      {"non-ASCII case differs", Json::array({contact("a", "\xC3\x89@x"), contact("b", "\xC3\xA9@x")}), "null"},
      {"duplicate then invalid", Json::array({contact("a", "a@b"), contact("b", "A@B"), contact("c", "bad")}),
       kInvalid},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without a fresh folder, the file of an accepted case would make the next refused one look as
    // if it had been written.
    test::reset_data_folder();
    EXPECT_EQ(save(c.list), c.expected);
    // A refused save must leave no file behind, not even a partial one.
    EXPECT_EQ(std::filesystem::exists(app_data_file("business-contacts.json")), c.expected == "null");
  }

  // A missing key fails while the arguments are read, before the contact rules, so the message
  // names the argument and the field instead of using kInvalid.
  const std::string bad_arg = save(Json::array({{{"name", "n"}}}));
  EXPECT_NE(bad_arg.find("invalid args `contacts`"), std::string::npos) << bad_arg;
  EXPECT_NE(bad_arg.find("`email`"), std::string::npos) << bad_arg;
}

TEST_F(ContactsTest, CsvFieldsAndReadBack) {
  struct Case {
    const char* name;
    const char* quoted;
  };
  // Spreadsheets may run a cell that starts like a formula, so such names get an apostrophe in
  // front. Leading blanks are looked through, also the no-break space: "  -1" is guarded although
  // its first byte is a blank. A leading tab or apostrophe is guarded too, while "x=1" stays as it
  // is because its equals sign is not at the start. Quotes are doubled, and commas and line breaks
  // stay inside the quoted field.
  const Case cases[] = {
      {"Plain Name", "\"Plain Name\""},
      {"=SUM(A1)", "\"'=SUM(A1)\""},
      {"  -1", "\"'  -1\""},
      {"\xC2\xA0+x", "\"'\xC2\xA0+x\""},
      {"@cmd", "\"'@cmd\""},
      {"\tTabbed", "\"'\tTabbed\""},
      {"'quoted", "\"''quoted\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"a,b\nc", "\"a,b\nc\""},
      {"x=1", "\"x=1\""},
      {"", "\"\""},
  };
  std::vector<Contact> list;
  int i = 0;
  for (const Case& c : cases) {
    EXPECT_EQ(csv_quote_field(c.name), c.quoted) << c.name;
    // The addresses p0, p1 and so on start with a plain letter, so no apostrophe is added and they
    // can be compared unchanged below.
    list.push_back(Contact{c.name, "p" + std::to_string(i++) + "@example.com"});
  }
  // Even an empty list yields the UTF-8 byte order mark and the header line. The header names are
  // not quoted, the data fields are, and each line ends in CR LF.
  EXPECT_EQ(contacts_to_csv({}), "\xEF\xBB\xBFName,Email\r\n");
  EXPECT_EQ(contacts_to_csv({{"A", "a@b"}}), "\xEF\xBB\xBFName,Email\r\n\"A\",\"a@b\"\r\n");

  const test::TempDir dir("zarvo-csv-");
  test::write_file(dir.path / "c.csv", contacts_to_csv(list));
  const Json read = test::mail_check({"csv", (dir.path / "c.csv").string()});
  EXPECT_TRUE(read["bom"].get<bool>());
  // One row more than there are contacts, for the header.
  ASSERT_EQ(read["rows"].size(), list.size() + 1);
  EXPECT_EQ(read["rows"][0], Json::array({"Name", "Email"}));
  for (std::size_t k = 0; k < list.size(); ++k) {
    const std::string guarded = csv_quote_field(list[k].name);
    const std::string expected_name = guarded.substr(1, guarded.size() - 2);  // apostrophe kept, quotes undone
    std::string unescaped;
    // Undoes the doubling: one quote is copied and its twin skipped, so say ""hi"" becomes say
    // "hi". This relies on the outer quotes having been cut off already.
    for (std::size_t p = 0; p < expected_name.size(); ++p) {
      unescaped.push_back(expected_name[p]);
      if (expected_name[p] == '"') ++p;
    }
    EXPECT_EQ(read["rows"][k + 1], Json::array({unescaped, list[k].email})) << list[k].name;
  }
}

TEST_F(ContactsTest, Export) {
  // The test keeps its own share of the double, so it can change the answer and read the last
  // request after set_dialogs has taken the other.
  auto dialogs_double = std::make_shared<ScriptedDialogs>();
  set_dialogs(dialogs_double);
  // The name starts with an equals sign so that the exported file also proves the guard is applied
  // on this path.
  ASSERT_EQ(save(Json::array({contact("=Boss", "boss@example.com")})), "null");
  const test::TempDir out_dir("zarvo-export-");
  const auto& out = out_dir.path;

  // A cancelled dialog is a normal outcome, answered with null and no error.
  dialogs_double->answer = std::nullopt;
  EXPECT_EQ(test::answer(test::call("export_business_contacts")), "null");
  // Must be an ASSERT: the lines below dereference the optional.
  ASSERT_TRUE(dialogs_double->last);
  EXPECT_EQ(dialogs_double->last->default_name, "zarvo-pdf-contacts.csv");
  ASSERT_EQ(dialogs_double->last->filters.size(), 1u);
  EXPECT_EQ(dialogs_double->last->filters[0].name, "CSV");
  EXPECT_EQ(dialogs_double->last->filters[0].extensions, std::vector<std::string>{"csv"});

  // A chosen csv name is used as chosen, replacing an existing file (the dialog asked).
  test::write_file(out / "People.CSV", "old");
  dialogs_double->answer = out / "People.CSV";
  // Success is answered with the written path as a JSON string. The upper-case extension counts as
  // csv, so the name is not altered.
  EXPECT_EQ(test::answer(test::call("export_business_contacts")), Json((out / "People.CSV").string()).dump());
  EXPECT_EQ(test::read_file(out / "People.CSV"), "\xEF\xBB\xBFName,Email\r\n\"'=Boss\",\"boss@example.com\"\r\n");

  // Another extension becomes csv, and never replaces anything.
  dialogs_double->answer = out / "list.txt";
  EXPECT_EQ(test::answer(test::call("export_business_contacts")), Json((out / "list.csv").string()).dump());
  EXPECT_TRUE(std::filesystem::exists(out / "list.csv"));
  EXPECT_FALSE(std::filesystem::exists(out / "list.txt"));
  // The answer is still list.txt, but list.csv now exists from the call before. The user was asked
  // about list.txt only, so the export refuses instead of overwriting a file nobody confirmed.
  EXPECT_EQ(test::answer(test::call("export_business_contacts")), "ERROR: Choose a new CSV filename.");
  dialogs_double->answer = out / "noext";
  EXPECT_EQ(test::answer(test::call("export_business_contacts")), Json((out / "noext.csv").string()).dump());

  // The CSV is a user document: a new file gets 0666 less the umask, a replaced one keeps its mode.
  const mode_t old_umask = ::umask(027);
  dialogs_double->answer = out / "shared.csv";
  EXPECT_EQ(test::answer(test::call("export_business_contacts")), Json((out / "shared.csv").string()).dump());
  ::chmod((out / "People.CSV").c_str(), 0604);
  // Under the umask 027 a newly created file could not end up as 0604, so finding that mode later
  // proves that the old one was carried over.
  dialogs_double->answer = out / "People.CSV";
  EXPECT_EQ(test::answer(test::call("export_business_contacts")), Json((out / "People.CSV").string()).dump());
  ::umask(old_umask);
  // The checks that can end the test early come after the umask is restored; otherwise a failure
  // would leave 027 in force for later tests in the process.
  struct stat st {};
  ASSERT_EQ(::stat((out / "shared.csv").c_str(), &st), 0);
  // 0666 less 027 leaves 0640.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  ASSERT_EQ(::stat((out / "People.CSV").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0604u);

  // A stored list that cannot be read fails before any dialog opens.
  test::write_file(app_data_file("business-contacts.json"), "{");
  // Clears the request recorded by the exports above, so an empty value afterwards means that no
  // dialog was opened.
  dialogs_double->last.reset();
  // Searching backwards from position 0 can match only at the start, so this tests for the prefix.
  EXPECT_EQ(test::answer(test::call("export_business_contacts")).rfind("ERROR: ", 0), 0u);
  EXPECT_FALSE(dialogs_double->last);
}

}  // namespace
}  // namespace zarvo::mail
