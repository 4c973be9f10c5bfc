// Mail settings: the stored file, the two commands, password keeping and the checks of a save.
#include <gtest/gtest.h>

#include "src/lib/storage.h"
#include "mail/email_config.h"
#include "mail/smtp_transport.h"
#include "mail/mail_error.h"
#include "tests/mail/test_support.h"

namespace zarvo::mail {
namespace {

using test::Json;

// A complete configuration that a save accepts. Tests change one part of it, so a refusal can be
// traced to that change. The two passwords differ, which shows up any mix-up between the SMTP and
// IMAP accounts.
Json good_config() {
  return Json{{"host", "smtp.example.com"},
              {"port", 465},
              {"security", "TLS"},
              {"username", "sender@example.com"},
              {"from", "sender@example.com"},
              {"senderName", "Mia Example"},
              {"password", "smtp-secret"},
              {"imap",
               {{"enabled", true},
                {"host", "imap.example.com"},
                {"port", 993},
                {"username", "sender@example.com"},
                {"password", "imap-secret"},
                {"mailbox", "Sent"}}}};
}

// Undoes the protection of the stored file. This is how the tests see the passwords as written,
// since the email_config command leaves them out of its answer.
std::string stored_plain_text() {
  const std::string sealed = test::read_file(app_data_file("email-config.dpapi"));
  const auto plain = unprotect_user_data(std::vector<std::uint8_t>(sealed.begin(), sealed.end()));
  return std::string(plain.begin(), plain.end());
}

class EmailConfigTest : public ::testing::Test {
 protected:
  void SetUp() override { test::reset_data_folder(); }
  // Returns the raw result; callers pass it through test::answer to get "null" or the error text.
  CommandResult save(const Json& config) { return test::call("save_email_config", {{"config", config}}); }
};

TEST_F(EmailConfigTest, NoFileGivesTheEmptyConfiguration) {
  // A missing file is answered like an empty configuration, with port 0 and IMAP switched off. The
  // text is compared as a whole, so the order of the keys is fixed as well, and no password key
  // appears.
  EXPECT_EQ(test::answer(test::call("email_config")),
            R"({"host":"","port":0,"security":"","username":"","from":"","senderName":"",)"
            R"("imap":{"enabled":false,"host":"","port":0,"username":"","mailbox":""}})");
}

TEST_F(EmailConfigTest, SavedSettingsAreProtectedPrivateAndAnsweredWithoutPasswords) {
  ASSERT_EQ(test::answer(save(good_config())), "null");

  const auto file = app_data_file("email-config.dpapi");
  const std::string sealed = test::read_file(file);
  // Looks for known values in the sealed bytes: neither the passwords nor the host may be readable
  // there.
  EXPECT_EQ(sealed.find("smtp-secret"), std::string::npos);
  EXPECT_EQ(sealed.find("imap-secret"), std::string::npos);
  EXPECT_EQ(sealed.find("smtp.example.com"), std::string::npos);
  EXPECT_EQ(test::file_mode(file), 0600u);
  // The folder is closed to other users too, not just the file in it.
  EXPECT_EQ(test::file_mode(file.parent_path()), 0700u);

  // Shows that both passwords do reach the file, so their absence from the answer below comes from
  // the command and not from a loss during the save.
  EXPECT_EQ(stored_plain_text(),
            R"({"host":"smtp.example.com","port":465,"security":"TLS","username":"sender@example.com",)"
            R"("from":"sender@example.com","senderName":"Mia Example","password":"smtp-secret",)"
            R"("imap":{"enabled":true,"host":"imap.example.com","port":993,"username":"sender@example.com",)"
            R"("password":"imap-secret","mailbox":"Sent"}})");

  const std::string shown = test::answer(test::call("email_config"));
  // The keys themselves are gone, not merely emptied. The search for "secret" on the next line
  // would catch either password under whatever key it might appear.
  EXPECT_EQ(shown.find("password"), std::string::npos);
  EXPECT_EQ(shown.find("secret"), std::string::npos);
  EXPECT_EQ(shown,
            R"({"host":"smtp.example.com","port":465,"security":"TLS","username":"sender@example.com",)"
            R"("from":"sender@example.com","senderName":"Mia Example",)"
            R"("imap":{"enabled":true,"host":"imap.example.com","port":993,"username":"sender@example.com",)"
            R"("mailbox":"Sent"}})");
}

TEST_F(EmailConfigTest, EmptyPasswordsKeepTheStoredOnesOnlyForTheSameAccount) {
  struct Case {
    const char* what;
    // Applied to a copy of the good configuration whose two passwords have been emptied.
    std::function<void(Json&)> change;
    // nullptr means that the stored password is dropped and the save succeeds with an empty one.
    const char* smtp_password;  // expected after the save
    const char* imap_password;
  };
  // An empty password means "keep the stored one", which holds only while the account is the same.
  // For SMTP the host is compared exactly, so SMTP.example.com is another account, and security
  // and user name count too. For IMAP the host is compared without regard to ASCII case, and the
  // mailbox is not part of the account. The two accounts are judged separately: a change on the
  // SMTP side leaves the IMAP password in place.
  const Case cases[] = {
      {"same accounts", [](Json&) {}, "smtp-secret", "imap-secret"},
      {"SMTP host differs only in letter case", [](Json& c) { c["host"] = "SMTP.example.com"; }, nullptr,
       "imap-secret"},
      {"SMTP security changed", [](Json& c) { c["security"] = "STARTTLS"; }, nullptr, "imap-secret"},
      {"SMTP user changed", [](Json& c) { c["username"] = "other@example.com"; }, nullptr, "imap-secret"},
      {"IMAP host differs only in ASCII case", [](Json& c) { c["imap"]["host"] = "IMAP.Example.COM"; },
       "smtp-secret", "imap-secret"},
      {"IMAP mailbox changed", [](Json& c) { c["imap"]["mailbox"] = "Gesendet"; }, "smtp-secret", "imap-secret"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::reset_data_folder();
    // The stored passwords that the second save may fall back on come from here, so this first
    // save has to succeed.
    ASSERT_EQ(test::answer(save(good_config())), "null");
    Json next = good_config();
    next["password"] = "";
    next["imap"]["password"] = "";
    c.change(next);
    const std::string result = test::answer(save(next));
    const EmailConfig loaded = load_email_config();
    EXPECT_EQ(result, "null");
    // An SMTP user name without a password gets through a save. It is build_smtp_transport that
    // refuses the pair, when the settings are about to be used.
    EXPECT_EQ(loaded.password, c.smtp_password ? c.smtp_password : "");
    EXPECT_EQ(loaded.imap.password, c.imap_password ? c.imap_password : "");
  }

  // A different IMAP port or user name drops the stored IMAP password, so validation refuses.
  for (auto change : {std::function<void(Json&)>([](Json& c) { c["imap"]["port"] = 143; }),
                      std::function<void(Json&)>([](Json& c) { c["imap"]["username"] = "else"; })}) {
    test::reset_data_folder();
    ASSERT_EQ(test::answer(save(good_config())), "null");
    Json next = good_config();
    next["imap"]["password"] = "";
    change(next);
    // Enabled IMAP requires a password, unlike SMTP, so dropping the stored one turns into a
    // refusal here.
    EXPECT_EQ(test::answer(save(next)), "ERROR: Check IMAP host, port, username, password and Sent folder.");
    // The earlier file survives the refused save with its old password.
    EXPECT_EQ(load_email_config().imap.password, "imap-secret");  // nothing written
  }
}

TEST_F(EmailConfigTest, DisabledImapDropsItsPasswordAndKeepsTheRestAsSent) {
  Json c = good_config();
  // With IMAP switched off, values that would be refused when enabled are accepted: an underscore
  // in the host, port 0, an empty user and a blank mailbox.
  c["imap"] = {{"enabled", false}, {"host", "bad host_"}, {"port", 0}, {"username", ""},
               {"password", "imap-secret"}, {"mailbox", " "}};
  ASSERT_EQ(test::answer(save(c)), "null");
  const EmailConfig loaded = load_email_config();
  EXPECT_EQ(loaded.imap.password, "");
  EXPECT_EQ(loaded.imap.host, "bad host_");
  // The lone blank comes back as sent, so the mailbox is not trimmed.
  EXPECT_EQ(loaded.imap.mailbox, " ");
  // Checks the stored bytes as well, because loading alone could hide a password that is still in
  // the file.
  EXPECT_EQ(stored_plain_text().find("imap-secret"), std::string::npos);
}

TEST_F(EmailConfigTest, SaveChecksInOrder) {
  // 128 characters but 384 bytes. That this is accepted, and one "x" more is not, shows the limit
  // counts characters and not bytes.
  std::string three_byte_128;
  for (int i = 0; i < 128; ++i) three_byte_128 += "\xE2\x82\xAC";  // euro sign
  struct Case {
    const char* what;
    std::function<void(Json&)> change;
    const char* error;  // nullptr: accepted
  };
  const char* kSender = "Invalid sender name.";
  const char* kSmtp = "Check SMTP host, port, security and sender email.";
  const char* kImap = "Check IMAP host, port, username, password and Sent folder.";
  // The sender name refuses control characters, among them U+0085, which UTF-8 writes as two
  // bytes. Line breaks matter most: SMTP and IMAP are line based, so one inside a value could
  // start a header or command of its own. The IMAP host takes 253 bytes at most and neither
  // underscores nor non-ASCII letters, while the mailbox may contain blanks and umlauts but not
  // consist of blanks alone. The security mode must match in letter case.
  const Case cases[] = {
      {"128 three-byte characters", [&](Json& c) { c["senderName"] = three_byte_128; }, nullptr},
      {"129 characters", [&](Json& c) { c["senderName"] = three_byte_128 + "x"; }, kSender},
      {"tab in the name", [](Json& c) { c["senderName"] = "Mia\tExample"; }, kSender},
      {"CR LF in the name", [](Json& c) { c["senderName"] = "Mia\r\nBcc: x@example.com"; }, kSender},
      {"U+0085 in the name", [](Json& c) { c["senderName"] = "Mi\xC2\x85" "a"; }, kSender},
      {"blank in host", [](Json& c) { c["host"] = "smtp .example.com"; }, kSmtp},
      {"no-break space in host", [](Json& c) { c["host"] = "smtp\xC2\xA0.example.com"; }, kSmtp},
      {"empty host", [](Json& c) { c["host"] = ""; }, kSmtp},
      {"port 0", [](Json& c) { c["port"] = 0; }, kSmtp},
      {"lower-case security", [](Json& c) { c["security"] = "tls"; }, kSmtp},
      {"from without at", [](Json& c) { c["from"] = "sender.example.com"; }, kSmtp},
      {"from with a line break", [](Json& c) { c["from"] = "a@b.c\r\nRCPT TO:<x@y.z>"; }, kSmtp},
      {"username with a line break", [](Json& c) { c["username"] = "user\nAUTH"; }, kSmtp},
      {"sender name checked before SMTP", [](Json& c) {
         // Both values are wrong here, and the expected message is the sender's, which fixes the
         // order of the checks.
         c["senderName"] = "a\tb";
         c["port"] = 0;
       }, kSender},
      {"IMAP host of 253 letters", [](Json& c) { c["imap"]["host"] = std::string(253, 'a'); }, nullptr},
      {"IMAP host of 254 letters", [](Json& c) { c["imap"]["host"] = std::string(254, 'a'); }, kImap},
      {"IMAP host with underscore", [](Json& c) { c["imap"]["host"] = "imap_host"; }, kImap},
      {"IMAP host with a non-ASCII letter", [](Json& c) { c["imap"]["host"] = "m\xC3\xBCnchen.de"; }, kImap},
      {"IMAP mailbox of blanks", [](Json& c) { c["imap"]["mailbox"] = "   "; }, kImap},
      {"IMAP mailbox with blanks and umlauts", [](Json& c) { c["imap"]["mailbox"] = "Gesendete Entw\xC3\xBC rfe"; },
       nullptr},
      {"IMAP mailbox with CR LF", [](Json& c) { c["imap"]["mailbox"] = "Sent\r\nF3 DELETE INBOX"; }, kImap},
      {"IMAP password with LF", [](Json& c) { c["imap"]["password"] = "pw\nF3 LOGOUT"; }, kImap},
      {"IMAP user of 1025 bytes", [](Json& c) { c["imap"]["username"] = std::string(1025, 'u'); }, kImap},
      {"IMAP user of 1024 bytes", [](Json& c) { c["imap"]["username"] = std::string(1024, 'u'); }, nullptr},
      {"IMAP port 0", [](Json& c) { c["imap"]["port"] = 0; }, kImap},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::reset_data_folder();
    Json config = good_config();
    c.change(config);
    const CommandResult r = save(config);
    if (c.error) {
      EXPECT_EQ(test::answer(r), std::string("ERROR: ") + c.error);
      // The folder was emptied for this case, so a file found here could come only from the
      // refused save.
      EXPECT_FALSE(std::filesystem::exists(app_data_file("email-config.dpapi")));
    } else {
      EXPECT_EQ(test::answer(r), "null");
    }
  }
}

TEST_F(EmailConfigTest, SenderNameIsStoredTrimmed) {
  Json c = good_config();
  // White space at both ends is removed, including a tab and the ideographic space U+3000.
  // Trimming must come before the control character check: a tab inside the name is refused, but
  // this one at the edge is not.
  c["senderName"] = " \t Mia Example \xE3\x80\x80";
  ASSERT_EQ(test::answer(save(c)), "null");
  EXPECT_EQ(load_email_config().sender_name, "Mia Example");
}

TEST_F(EmailConfigTest, ArgumentReading) {
  // Leaves out senderName, password and imap. These take defaults when absent, and the empty user
  // name is accepted.
  Json minimal = {{"host", "h"}, {"port", 25}, {"security", "STARTTLS"}, {"username", ""}, {"from", "a@b"}};
  ASSERT_EQ(test::answer(save(minimal)), "null");
  const EmailConfig loaded = load_email_config();
  EXPECT_EQ(loaded.sender_name, "");
  EXPECT_FALSE(loaded.imap.enabled);

  Json no_from = minimal;
  // Unlike the members above, the sender address has no default, so its absence is an error in the
  // arguments.
  no_from.erase("from");
  const std::string missing = test::answer(save(no_from));
  // The message has to begin with the argument and the command; the field's name follows somewhere
  // after that.
  EXPECT_EQ(missing.rfind("ERROR: invalid args `config` for command `save_email_config`: ", 0), 0u) << missing;
  EXPECT_NE(missing.find("`from`"), std::string::npos) << missing;

  Json big_port = minimal;
  // One more than 16 bits can hold. It must be refused while the arguments are read, not wrapped
  // round to 0.
  big_port["port"] = 65536;
  EXPECT_NE(test::answer(save(big_port)).find("invalid args `config`"), std::string::npos);

  // The array form, with the defaulted members left out at the end.
  ASSERT_EQ(test::answer(save(Json::array({"h2", 587, "STARTTLS", "", "a@b"}))), "null");
  // The array is read by position, as host, port, security, username and from, so "h2" has to
  // arrive as the host.
  EXPECT_EQ(load_email_config().host, "h2");
}

TEST_F(EmailConfigTest, StoredFileReading) {
  // The loader skips the key it does not know, so a file with extra members stays readable.
  test::store_config_json({{"host", "h"}, {"port", 1}, {"security", "TLS"}, {"username", ""}, {"from", "a@b"},
                           {"futureKey", {1, 2, 3}}});
  EXPECT_EQ(load_email_config().host, "h");

  // Written as text because a JSON object built in code holds one value per key and could not
  // carry host twice.
  const std::string dup = R"({"host":"a","host":"b","port":1,"security":"TLS","username":"","from":"a@b"})";
  // Sealed properly, so that unprotecting succeeds and the error comes from reading the JSON.
  write_file_atomic(app_data_file("email-config.dpapi"), protect_user_data(test::to_bytes(dup)));
  const std::string err = test::answer(test::call("email_config"));
  EXPECT_NE(err.find("duplicate field `host`"), std::string::npos) << err;

  // Another user's or a damaged file: the storage code, and a save with an empty password fails
  // the same way until the password is entered again.
  test::write_file(app_data_file("email-config.dpapi"), "not protected");
  // A file that cannot be unprotected is reported with the storage code and not taken for an empty
  // configuration, which would look to the user like lost settings.
  EXPECT_EQ(test::answer(test::call("email_config")), std::string("ERROR: ") + kStorageErrorCode);
  Json c = good_config();
  c["password"] = "";
  // The empty password makes the save read the old file to find the stored one, so the damage
  // surfaces here too.
  EXPECT_EQ(test::answer(save(c)), std::string("ERROR: ") + kStorageErrorCode);
  // With both passwords given nothing is needed from the old file, so the save replaces it and the
  // user can recover.
  EXPECT_EQ(test::answer(save(good_config())), "null");
}

TEST(SmtpTransportTest, BuildChecksInOrder) {
  struct Case {
    EmailConfig config;
    const char* error;
  };
  // Fills only the SMTP members; sender and IMAP keep their defaults, because these cases do not
  // depend on them.
  auto make = [](std::string host, std::uint16_t port, std::string security, std::string user, std::string pw) {
    EmailConfig c;
    c.host = std::move(host);
    c.port = port;
    c.security = std::move(security);
    c.username = std::move(user);
    c.password = std::move(pw);
    return c;
  };
  // The order shows in configurations with two faults. An empty host or port 0 comes first. Then
  // user name and password must be both set or both blank: "tls" with a user and no password gets
  // that message, not the one about the mode. The mode comes last and must match exactly, so
  // "StartTLS" is refused.
  const Case cases[] = {
      {EmailConfig{}, "Save the SMTP settings first."},
      {make("h", 0, "TLS", "", ""), "Save the SMTP settings first."},
      {make("h", 465, "tls", "user", ""), "Enter both the SMTP username and password, or leave both blank."},
      {make("h", 465, "TLS", "", "pw"), "Enter both the SMTP username and password, or leave both blank."},
      {make("h", 465, "StartTLS", "", ""), "Choose TLS or STARTTLS."},
      {make("   ", 465, "TLS", "", ""), nullptr},
      {make("h", 587, "STARTTLS", "u", "p"), nullptr},
  };
  for (const Case& c : cases) {
    if (c.error) {
      try {
        build_smtp_transport(c.config);
        // Reached only when nothing was thrown. EXPECT_THROW would check the exception's type but
        // not its text, hence the try block.
        ADD_FAILURE() << "accepted " << c.config.security;
      } catch (const MailError& e) {
        EXPECT_EQ(std::string(e.what()), c.error);
      }
    } else {
      const SmtpTransport t = build_smtp_transport(c.config);
      EXPECT_EQ(t.port, c.config.port);  // the stored port, never the mode's usual one
      EXPECT_EQ(t.hello_name, "[127.0.0.1]");
      // The earlier check has already ruled out half a pair, so the user name alone decides
      // whether credentials are present.
      EXPECT_EQ(t.credentials.has_value(), !c.config.username.empty());
    }
  }
}

}  // namespace
}  // namespace zarvo::mail
