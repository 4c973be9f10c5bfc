// The IMAP client against scripted servers (exact lines, limits, failures) and against dovecot.
#include <gtest/gtest.h>

#include "mail/email_config.h"
#include "mail/imap_client.h"
#include "mail/mail_error.h"
#include "tests/mail/mail_peers_env.h"
#include "tests/mail/scripted_server.h"
#include "tests/mail/test_support.h"

namespace zarvo::mail {
namespace {

using test::Json;
using test::ScriptedConnection;
using test::ScriptedServer;

// Tests that use this port create their server in a local scope, so one is gone before the next
// one starts.
constexpr std::uint16_t kScriptPort = 18320;

// These settings pass validation as they stand, so an error in a scripted test comes from what the
// server does or from the field that test changes.
ImapSettings scripted_settings(std::uint16_t port = kScriptPort) {
  ImapSettings s;
  s.enabled = true;
  s.host = "127.0.0.1";
  s.port = port;
  s.username = "user";
  s.password = "secret";
  s.mailbox = "Sent";
  return s;
}

ImapSettings dovecot_settings() {
  ImapSettings s;
  s.enabled = true;
  s.host = "localhost";
  s.port = test::kImapPort;
  s.username = test::kPeerUser;
  s.password = test::kPeerPassword;
  s.mailbox = "Sent";
  return s;
}

// Returns an empty string on success, so a table can hold success and failure in one column. Just
// `MailError` is caught; another kind of exception would fail the test.
std::string check_error(const ImapSettings& s) {
  try {
    imap_check_sent_folder(s);
    return "";
  } catch (const MailError& e) {
    return e.what();
  }
}

// The greeting, then one scripted answer for each line the client sends.
ScriptedServer::Script answers(std::string greeting, std::vector<std::string> replies) {
  // The lambda copies its arguments because it runs later, after this function has returned and
  // its parameters are gone.
  return [greeting, replies](ScriptedConnection& c) {
    if (greeting.empty()) return;  // closes at once
    c.send(greeting);
    for (const std::string& r : replies) {
      // An empty read means that the client has closed, for example after a refused LOGIN, so the
      // remaining replies are not sent.
      if (c.read_line().empty()) return;
      c.send(r);
    }
    c.read_line();  // until the client closes
  };
}

// Produces harmless untagged lines that the client has to skip while it waits for its tagged
// answer.
std::string untagged(std::size_t count) {
  std::string s;
  for (std::size_t i = 0; i < count; ++i) s += "* " + std::to_string(i) + " EXISTS\r\n";
  return s;
}

// A line of exactly `size` bytes, CR LF included.
std::string line_of(std::size_t size) { return "* OK " + std::string(size - 7, 'x') + "\r\n"; }

TEST(ImapScriptedTest, GreetingsAnswersAndLimits) {
  const char* kRefused = "IMAP connection refused.";
  const char* kInvalid = "Invalid IMAP greeting.";
  const char* kSilent = "IMAP did not respond.";
  const char* kSignIn = "IMAP sign-in failed. Check the account or app password.";
  const char* kFolder = "IMAP could not open the configured Sent folder.";
  const std::string ok = "F2 OK STATUS completed\r\n";
  struct Case {
    const char* what;
    std::string greeting;
    std::vector<std::string> replies;
    std::string error;
  };
  // The tag must match exactly, but the status word may be in either case. An untagged BYE fails
  // the check even when a tagged OK follows. The line limit is 16384 bytes with CR LF included. An
  // answer may have 64 lines including the tagged one: 63 untagged lines plus the OK fit, while
  // with 64 the OK would be the 65th.
  const Case cases[] = {
      {"OK greeting", "* OK ready\r\n", {"F1 OK\r\n", "* STATUS \"Sent\" (MESSAGES 2)\r\n" + ok}, ""},
      {"lower-case ok", "* ok ready\r\n", {"F1 OK\r\n", ok}, ""},
      {"BYE greeting", "* BYE busy\r\n", {}, kRefused},
      {"asterisk alone", "*\r\n", {}, kRefused},
      {"plus greeting", "+ OK\r\n", {}, kInvalid},
      {"other first token", "a001 OK\r\n", {}, kInvalid},
      {"empty greeting line", "\r\n", {}, kInvalid},
      {"greeting ends in LF only", "* OK ready\n", {}, kSilent},
      {"closed before greeting", "", {}, kSilent},
      {"LOGIN refused", "* OK\r\n", {"F1 NO [AUTHENTICATIONFAILED] no\r\n"}, kSignIn},
      {"LOGIN answered with another tag", "* OK\r\n", {"F2 OK\r\n"}, kSignIn},
      {"STATUS refused", "* OK\r\n", {"F1 OK\r\n", "F2 NO [NONEXISTENT] no\r\n"}, kFolder},
      {"tag in lower case", "* OK\r\n", {"F1 OK\r\n", "f2 OK\r\n"}, kFolder},
      {"ok in lower case", "* OK\r\n", {"F1 OK\r\n", "F2 ok\r\n"}, ""},
      {"untagged BYE", "* OK\r\n", {"F1 OK\r\n", "* bye going\r\n" + ok}, kFolder},
      {"line of 16384 bytes", "* OK\r\n", {"F1 OK\r\n", line_of(16384) + ok}, ""},
      {"line of 16385 bytes", "* OK\r\n", {"F1 OK\r\n", line_of(16385) + ok}, kFolder},
      {"63 untagged lines", "* OK\r\n", {"F1 OK\r\n", untagged(63) + ok}, ""},
      {"64 untagged lines", "* OK\r\n", {"F1 OK\r\n", untagged(64) + ok}, kFolder},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new server for each case, listening before the client connects and gone at the end of the
    // round, so no state carries over.
    ScriptedServer server(kScriptPort, "server", true, answers(c.greeting, c.replies));
    EXPECT_EQ(check_error(scripted_settings()), c.error);
  }
}

TEST(ImapScriptedTest, ExactCommandLines) {
  {  // PREAUTH: no LOGIN, the next line is the F2 command.
    ScriptedServer server(kScriptPort, "server", true, answers("* PREAUTH welcome\r\n", {"F2 OK\r\n"}));
    EXPECT_EQ(check_error(scripted_settings()), "");
    // The command keeps the tag F2 even though no F1 was sent, so tags belong to the step and
    // aren't counted up. The full list also proves that no LOGIN went out.
    EXPECT_EQ(server.lines(), std::vector<std::string>{"F2 STATUS \"Sent\" (MESSAGES)\r\n"});
  }
  {  // Quoting of the credentials and the modified UTF-7 mailbox.
    ScriptedServer server(kScriptPort, "server", true, answers("* OK\r\n", {"F1 OK\r\n", "F2 OK\r\n"}));
    ImapSettings s = scripted_settings();
    // The value is `us"er\x`. Inside an IMAP quoted string both the quote and the backslash need a
    // backslash before them, or the string would end early.
    s.username = "us\"er\\x";
    s.password = "p\\a\"ss";
    // In modified UTF-7 the u-umlaut, U+00FC, becomes the bits 000000 001111 110000, which base64
    // writes as APw, framed as `&APw-`. A literal ampersand is written `&-`.
    s.mailbox = "Entw\xC3\xBCrfe & Co";
    EXPECT_EQ(check_error(s), "");
    EXPECT_EQ(server.lines(), (std::vector<std::string>{"F1 LOGIN \"us\\\"er\\\\x\" \"p\\\\a\\\"ss\"\r\n",
                                                        "F2 STATUS \"Entw&APw-rfe &- Co\" (MESSAGES)\r\n"}));
  }
  {  // Settings that fail validation never open a connection.
    // The server does listen here, so a count of zero connections means that the client never
    // tried, not that it failed to connect.
    ScriptedServer server(kScriptPort, "server", true, answers("* OK\r\n", {}));
    ImapSettings s = scripted_settings();
    s.enabled = false;
    EXPECT_EQ(check_error(s), kCheckImapSettings);
    s = scripted_settings();
    // A line break in the mailbox name would end the STATUS command and let the rest run as a
    // command of its own, so such a name has to be refused before anything is sent.
    s.mailbox = "Sent\r\nF3 DELETE INBOX";
    EXPECT_EQ(check_error(s), kCheckImapSettings);
    EXPECT_EQ(server.connections(), 0);
  }
}

TEST(ImapScriptedTest, AppendSendsTheExactBytes) {
  // The line starting with a dot must arrive unchanged: doubling such dots belongs to SMTP, not to
  // an IMAP literal.
  const std::string message = "Subject: hi\r\n\r\nline one\r\n.line two\r\n";
  std::string literal;
  // The script writes `literal` before it sends the final OK, and the test reads it after the
  // client has returned, so the value is complete by then.
  ScriptedServer server(kScriptPort, "server", true, [&](ScriptedConnection& c) {
    c.send("* OK\r\n");
    c.read_line();
    c.send("F1 OK\r\n");
    const std::string append = c.read_line();
    // An untagged line comes before the continuation, and the client must skip it and not take it
    // for the answer.
    c.send("* 3 EXISTS\r\n+ go ahead\r\n");
    // The size comes from the client's own command. The message has 36 bytes, so the command
    // announces {36} and the script reads 38: the literal and the CR LF that ends the command.
    const std::size_t n = std::stoul(append.substr(append.find('{') + 1));
    literal = c.read_exact(n + 2);
    c.send("F2 OK [APPENDUID 1 2] done\r\n");
    c.read_line();
  });
  ImapSettings s = scripted_settings();
  s.mailbox = "Entw\xC3\xBCrfe";
  EXPECT_TRUE(save_sent_copy(s, message));
  ASSERT_EQ(server.lines().size(), 2u);
  // The announced size counts the message alone, without the closing CR LF. The mailbox is encoded
  // as for STATUS, and the copy is stored as already read.
  EXPECT_EQ(server.lines()[1], "F2 APPEND \"Entw&APw-rfe\" (\\Seen) {" + std::to_string(message.size()) + "}\r\n");
  EXPECT_EQ(literal, message + "\r\n");
}

TEST(ImapScriptedTest, AppendFailures) {
  // 2 MiB, so that the client is still sending when the server closes; a short message could
  // vanish into the socket buffers and its write would appear to succeed.
  const std::string message(2 * 1024 * 1024, 'm');
  struct Case {
    const char* what;
    // Runs once LOGIN has succeeded and the APPEND line has been read. When it returns, the script
    // ends and the server drops the connection.
    std::function<void(ScriptedConnection&)> after_append_line;
  };
  const Case cases[] = {
      {"BYE instead of the continuation", [](ScriptedConnection& c) { c.send("* bye shutting down\r\n"); }},
      {"TRYCREATE", [](ScriptedConnection& c) { c.send("F2 NO [TRYCREATE] no such mailbox\r\n"); }},
      // The server goes away while the literal is sent: the client's writes fail, and the process
      // (which keeps the default SIGPIPE disposition) lives on.
      {"closed during the literal", [](ScriptedConnection& c) { c.send("+ go\r\n"); }},
      {"literal refused", [&](ScriptedConnection& c) {
         c.send("+ go\r\n");
         c.read_exact(message.size() + 2);
         c.send("F2 NO too big\r\n");
       }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    ScriptedServer server(kScriptPort, "server", true, [&](ScriptedConnection& c) {
      c.send("* OK\r\n");
      c.read_line();
      c.send("F1 OK\r\n");
      c.read_line();
      k.after_append_line(c);
    });
    try {
      imap_append_sent_copy(scripted_settings(), message);
      // Reached only if no exception was thrown, which would mean that a failed copy was reported
      // as stored.
      ADD_FAILURE() << "stored";
    } catch (const MailError& e) {
      // Each way of failing gives the same message, so the user can't tell from it which step went
      // wrong.
      EXPECT_STREQ(e.what(), "IMAP could not save the Sent copy.");
    }
  }
}

TEST(ImapNetworkTest, FailuresBeforeSignIn) {
  // The three servers run at the same time, so each has its own port. The first two speak TLS with
  // an unsuitable certificate and the third sends its greeting in plain text.
  ScriptedServer other_name(18321, "other-name", true, answers("* OK\r\n", {}));
  ScriptedServer rogue(18322, "rogue-server", true, answers("* OK\r\n", {}));
  ScriptedServer plain(18323, "server", false, answers("* OK plain text\r\n", {}));
  struct Case {
    const char* what;
    std::string host;
    std::uint16_t port;
    const char* error;
  };
  // The cases follow the order of connecting: name lookup, then the TCP connection, then TLS. The
  // certificate has to match the host as configured, whether that is a name or an address. A
  // greeting in clear text counts as a TLS failure and must not be accepted as a session.
  const Case cases[] = {
      {"unknown host", test::kUnknownHost, 993, "Could not resolve the IMAP host."},
      {"closed port", "127.0.0.1", test::kClosedPort, "Could not connect to the IMAP host."},
      {"certificate for another name", "localhost", 18321, "IMAP TLS verification failed."},
      {"certificate for another address", "127.0.0.1", 18321, "IMAP TLS verification failed."},
      {"untrusted CA", "localhost", 18322, "IMAP TLS verification failed."},
      {"no TLS", "127.0.0.1", 18323, "IMAP TLS verification failed."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ImapSettings s = scripted_settings(c.port);
    s.host = c.host;
    EXPECT_EQ(check_error(s), c.error);
  }
}

// Here the settings take the full way through the stored configuration and the command, in place
// of a direct call to the client.
class ImapCommandTest : public ::testing::Test {
 protected:
  void SetUp() override { test::reset_data_folder(); }
  // The fields outside `imap` are filler: port 1 and the empty user name don't get in the way of
  // the IMAP check.
  void store(const ImapSettings& imap) {
    test::store_config_json({{"host", "localhost"},
                             {"port", 1},
                             {"security", "TLS"},
                             {"username", ""},
                             {"from", "a@b"},
                             {"imap",
                              {{"enabled", imap.enabled},
                               {"host", imap.host},
                               {"port", imap.port},
                               {"username", imap.username},
                               {"password", imap.password},
                               {"mailbox", imap.mailbox}}}});
  }
  // The command gets no settings as arguments, so `store` has to be called first.
  std::string test_imap() { return test::answer(test::call("test_imap_connection")); }
};

TEST_F(ImapCommandTest, AgainstDovecot) {
  struct Case {
    const char* what;
    std::function<void(ImapSettings&)> change;
    const char* answer;
  };
  const Case cases[] = {
      {"Sent folder", [](ImapSettings&) {}, "null"},
      {"non-ASCII folder", [](ImapSettings& s) { s.mailbox = "Entw\xC3\xBCrfe"; }, "null"},
      {"address instead of name", [](ImapSettings& s) { s.host = "127.0.0.1"; }, "null"},
      {"wrong password", [](ImapSettings& s) { s.password = "wrong"; },
       "ERROR: IMAP sign-in failed. Check the account or app password."},
      {"missing folder", [](ImapSettings& s) { s.mailbox = "Gesendet"; },
       "ERROR: IMAP could not open the configured Sent folder."},
      {"disabled", [](ImapSettings& s) { s.enabled = false; },
       "ERROR: Check IMAP host, port, username, password and Sent folder."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ImapSettings s = dovecot_settings();
    c.change(s);
    store(s);
    EXPECT_EQ(test_imap(), c.answer);
  }
  // The last case left disabled settings behind, which give the same error. Without this reset the
  // next check would pass without ever trying an empty data folder.
  test::reset_data_folder();
  EXPECT_EQ(test_imap(), "ERROR: Check IMAP host, port, username, password and Sent folder.");
}

}  // namespace
}  // namespace zarvo::mail
