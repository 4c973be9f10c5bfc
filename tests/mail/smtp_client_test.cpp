// The SMTP connection test against aiosmtpd and scripted servers.
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include "tests/mail/mail_peers_env.h"
#include "tests/mail/scripted_server.h"
#include "tests/mail/test_support.h"

namespace zarvo::mail {
namespace {

using test::Json;
using test::ScriptedConnection;
using test::ScriptedServer;

// Saves SMTP settings, runs the connection test command on them and compares its answer: the text
// "null" for success, or an error sentence. One test walks a table of settings against real and
// scripted peers. The others script the server's half of the dialogue and then check the lines the
// client sent. Each script alternates sends and reads, so it must follow the client's order of
// commands exactly.
constexpr const char* kTestFailed = "ERROR: SMTP test failed. Check the host, port, encryption and credentials.";

// With credentials false, both username and password are stored empty and the password argument is
// ignored.
Json smtp_config(const std::string& host, std::uint16_t port, const std::string& security, bool credentials,
                 const std::string& password = test::kPeerPassword) {
  return {{"host", host},
          {"port", port},
          {"security", security},
          {"username", credentials ? test::kPeerUser : ""},
          {"password", credentials ? password : ""},
          {"from", "me@example.com"}};
}

std::string base64_decode(const std::string& s) {
  std::string out(s.size(), '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(s.data()), static_cast<int>(s.size()));
  // EVP_DecodeBlock returns -1 for malformed input, which becomes an empty string here, so the
  // comparison in the test fails instead of the resize.
  out.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
  // EVP_DecodeBlock counts padding as decoded zero bytes, so one byte is dropped per trailing "=".
  // For "YQ==" it reports 3 bytes, and two drops leave "a".
  for (std::size_t i = s.size(); i > 0 && s[i - 1] == '=' && !out.empty(); --i) out.pop_back();  // padding
  return out;
}

class SmtpTest : public ::testing::Test {
 protected:
  void SetUp() override { test::reset_data_folder(); }
  std::string run(const Json& config) {
    test::store_config_json(config);
    return test::answer(test::call("test_email_connection"));
  }
};

TEST_F(SmtpTest, ConnectionTestAgainstAiosmtpd) {
  // These two servers only greet: their rows in the table are expected to fail over the
  // certificate.
  ScriptedServer other_name(18330, "other-name", true, [](ScriptedConnection& c) { c.send("220 hi\r\n"); });
  ScriptedServer rogue(18331, "rogue-server", true, [](ScriptedConnection& c) { c.send("220 hi\r\n"); });
  struct Case {
    const char* what;
    Json config;
    const char* answer;
  };
  const Case cases[] = {
      {"TLS with AUTH", smtp_config("localhost", test::kSmtpTlsAuth, "TLS", true), "null"},
      {"STARTTLS with AUTH", smtp_config("localhost", test::kSmtpStartTlsAuth, "STARTTLS", true), "null"},
      {"STARTTLS without credentials", smtp_config("127.0.0.1", test::kSmtpStartTlsOpen, "STARTTLS", false), "null"},
      {"TLS without credentials", smtp_config("127.0.0.1", test::kSmtpTlsOpen, "TLS", false), "null"},
      {"wrong password", smtp_config("localhost", test::kSmtpTlsAuth, "TLS", true, "wrong"), kTestFailed},
      {"credentials but no AUTH offered", smtp_config("localhost", test::kSmtpTlsOpen, "TLS", true), kTestFailed},
      {"TLS against a STARTTLS port", smtp_config("localhost", test::kSmtpStartTlsOpen, "TLS", false), kTestFailed},
      {"closed port", smtp_config("127.0.0.1", test::kClosedPort, "TLS", false), kTestFailed},
      {"unknown host", smtp_config(test::kUnknownHost, 465, "TLS", false), kTestFailed},
      {"host of blanks", smtp_config("   ", 465, "TLS", false), kTestFailed},
      {"certificate for another name", smtp_config("localhost", 18330, "TLS", false), kTestFailed},
      {"untrusted CA", smtp_config("localhost", 18331, "TLS", false), kTestFailed},
      {"missing settings", Json(), "ERROR: Save the SMTP settings first."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A null config marks the row where nothing may be stored. The folder is reset again because
    // SetUp ran once for the whole test and earlier rows have saved their settings.
    if (c.config.is_null()) {
      test::reset_data_folder();
      EXPECT_EQ(test::answer(test::call("test_email_connection")), c.answer);
    } else {
      EXPECT_EQ(run(c.config), c.answer);
    }
  }
}

TEST_F(SmtpTest, DialogueLines) {
  // LOGIN when it is the only mechanism; the greeting name; NOOP and QUIT.
  ScriptedServer login(18332, "server", true, [](ScriptedConnection& c) {
    c.send("220 scripted ESMTP\r\n");
    c.read_line();
    // A hyphen after the code means more lines follow; the space in the last line ends the reply.
    c.send("250-scripted\r\n250-SIZE 1000\r\n250 AUTH LOGIN\r\n");
    c.read_line();
    c.send("334 VXNlcm5hbWU6\r\n");
    c.read_line();
    c.send("334 UGFzc3dvcmQ6\r\n");
    c.read_line();
    c.send("235 2.7.0 ok\r\n");
    c.read_line();
    c.send("250 ok\r\n");
    c.read_line();
    c.send("221 bye\r\n");
  });
  EXPECT_EQ(run(smtp_config("localhost", 18332, "TLS", true)), "null");
  const auto lines = login.lines();
  // Asserted, not expected, because the indexing below would run past the end of a shorter list.
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], "EHLO [127.0.0.1]\r\n");
  EXPECT_EQ(lines[1], "AUTH LOGIN\r\n");
  // The recorded line keeps its CRLF, so the last two characters are cut before decoding.
  EXPECT_EQ(base64_decode(lines[2].substr(0, lines[2].size() - 2)), test::kPeerUser);
  EXPECT_EQ(base64_decode(lines[3].substr(0, lines[3].size() - 2)), test::kPeerPassword);
  EXPECT_EQ(lines[4], "NOOP\r\n");
  EXPECT_EQ(lines[5], "QUIT\r\n");

  // PLAIN is preferred when both are offered; a negative NOOP fails the test.
  ScriptedServer plain(18333, "server", true, [](ScriptedConnection& c) {
    c.send("220 scripted\r\n");
    c.read_line();
    c.send("250-scripted\r\n250 AUTH LOGIN PLAIN\r\n");
    c.read_line();
    c.send("235 ok\r\n");
    c.read_line();
    // Greeting, EHLO and AUTH have all succeeded by now, so the failure expected below can only
    // come from this reply.
    c.send("502 not here\r\n");
    c.read_line();
    c.send("221 bye\r\n");
  });
  EXPECT_EQ(run(smtp_config("localhost", 18333, "TLS", true)), kTestFailed);
  const auto plain_lines = plain.lines();
  ASSERT_EQ(plain_lines.size(), 4u);
  ASSERT_EQ(plain_lines[1].rfind("AUTH PLAIN ", 0), 0u);
  // "AUTH PLAIN " is 11 characters and the CRLF 2, hence 13: a 21-character line holds an
  // 8-character token.
  const std::string token = plain_lines[1].substr(11, plain_lines[1].size() - 13);
  // The explicit length 1 keeps the NUL, which a plain literal would lose. The token starts with a
  // NUL because the authorization identity before it is empty.
  EXPECT_EQ(base64_decode(token), std::string("\0", 1) + test::kPeerUser + std::string("\0", 1) + test::kPeerPassword);
  EXPECT_EQ(plain_lines[2], "NOOP\r\n");
}

TEST_F(SmtpTest, StartTlsDiscardsWhatCameBeforeTheHandshake) {
  // A reply injected in plain text right after the STARTTLS answer must not be read as the answer
  // to the EHLO sent under TLS.
  ScriptedServer server(18334, "server", false, [](ScriptedConnection& c) {
    c.send("220 scripted\r\n");
    c.read_line();
    c.send("250-scripted\r\n250 STARTTLS\r\n");
    c.read_line();
    // Both replies go out in one send, ahead of the handshake. If the second were kept, the EHLO
    // under TLS would get a 535 and the answer would not be "null".
    c.send("220 go ahead\r\n535 5.7.8 injected\r\n");
    if (!c.start_tls()) return;
    c.read_line();
    c.send("250 scripted\r\n");
    c.read_line();
    c.send("250 ok\r\n");
    c.read_line();
    c.send("221 bye\r\n");
  });
  EXPECT_EQ(run(smtp_config("localhost", 18334, "STARTTLS", false)), "null");
  // EHLO appears twice because the client must ask for the capabilities again once TLS is up.
  EXPECT_EQ(server.lines(), (std::vector<std::string>{"EHLO [127.0.0.1]\r\n", "STARTTLS\r\n", "EHLO [127.0.0.1]\r\n",
                                                      "NOOP\r\n", "QUIT\r\n"}));

  // A server that does not offer STARTTLS is refused before anything else is sent.
  ScriptedServer no_tls(18335, "server", false, [](ScriptedConnection& c) {
    c.send("220 scripted\r\n");
    c.read_line();
    c.send("250-scripted\r\n250 AUTH PLAIN\r\n");
    c.read_line();
  });
  // Credentials are set and AUTH PLAIN is offered, so a client that carried on without TLS would
  // show up as a second recorded line.
  EXPECT_EQ(run(smtp_config("localhost", 18335, "STARTTLS", true)), kTestFailed);
  EXPECT_EQ(no_tls.lines(), std::vector<std::string>{"EHLO [127.0.0.1]\r\n"});
}

}  // namespace
}  // namespace zarvo::mail
