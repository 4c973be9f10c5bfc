// Sending end to end: aiosmtpd receives the message, dovecot keeps the Sent copy, and both copies
// are compared byte for byte and read back with Python's email package.
#include <gtest/gtest.h>

#include <openssl/sha.h>

#include <atomic>
#include <barrier>
#include <chrono>
#include <functional>
#include <thread>

#include "mail/email_send.h"
#include "src/lib/storage.h"
#include "tests/mail/mail_peers_env.h"
#include "tests/mail/test_support.h"

namespace zarvo::mail {
namespace {

using test::Json;
using test::sha256_hex;

// The filler runs through all 256 byte values, since 131 is odd: the byte at index 9 is (9 * 131 +
// 7) & 0xFF = 1186 & 0xFF = 0xA2. A transfer that alters certain byte values therefore shows in
// the hash. The last resize matters only for sizes below the 9 bytes of the header, which it cuts.
std::string pdf_bytes(std::size_t size) {
  std::string b = "%PDF-1.7\n";
  for (std::size_t i = b.size(); i < size; ++i) b.push_back(static_cast<char>((i * 131 + 7) & 0xFF));
  b.resize(size);
  return b;
}

// Only the 8-byte signature is real PNG. The 2000 bytes after it count up from 0 and wrap at 256,
// so they include NUL, CR and LF, which a text transfer would damage.
std::string png_bytes() {
  std::string b = "\x89PNG\r\n\x1A\n";
  for (int i = 0; i < 2000; ++i) b.push_back(static_cast<char>(i & 0xFF));
  return b;
}

Json bytes_json(const std::string& b) {
  Json a = Json::array();
  // Through unsigned char the byte 0x89 becomes 137; a signed char would give -119, which is no
  // byte value.
  for (unsigned char c : b) a.push_back(c);
  return a;
}

// The two auth ports get a user name and a password, the others empty strings. The password
// argument reaches only the SMTP part. The IMAP part keeps the right one, so a test that passes
// "wrong" fails at the SMTP login alone.
Json config(std::uint16_t smtp_port, const std::string& security, bool imap_enabled,
            std::uint16_t imap_port = test::kImapPort, const std::string& password = test::kPeerPassword) {
  const bool auth = smtp_port == test::kSmtpTlsAuth || smtp_port == test::kSmtpStartTlsAuth;
  return {{"host", "localhost"},
          {"port", smtp_port},
          {"security", security},
          {"username", auth ? test::kPeerUser : ""},
          {"password", auth ? password : ""},
          {"from", "me@example.com"},
          {"senderName", "Zo\xC3\xAB Sender"},
          {"imap",
           {{"enabled", imap_enabled},
            {"host", "localhost"},
            {"port", imap_port},
            {"username", test::kPeerUser},
            {"password", test::kPeerPassword},
            {"mailbox", "Sent"}}}};
}

// The texts hold what mail transport can damage: UTF-8 in the subject, and a line that starts with
// a dot, which SMTP doubles on the wire and the receiver must undo. The HTML comment marks the
// place of the signature image. Some literals are split after a hex escape because the escape
// would otherwise swallow the letters "fe" or "e" that follow.
Json draft(Json to, Json cc = Json::array()) {
  return {{"to", std::move(to)},
          {"cc", std::move(cc)},
          {"subject", "Quartalsbericht f\xC3\xBCr Q3 \xE2\x80\x93 bitte pr\xC3\xBC" "fen"},
          {"plain", "Hallo,\n.eine Zeile mit Punkt am Anfang\nanbei der Bericht.\n"},
          {"html", "<p>Hallo,</p><p>anbei der Bericht.</p><!--zarvo-signature-image--><p>Gr\xC3\xBC\xC3\x9F" "e</p>"}};
}

// One message as the SMTP peer stored it: the raw bytes from the .eml file and the envelope from
// the .json file beside it.
struct Capture {
  std::string bytes;
  Json envelope;
};

// The messages aiosmtpd has received on one port, oldest first.
std::vector<Capture> captured(std::uint16_t port) {
  std::vector<Capture> out;
  // The numbers start at 1 for each port, as in 18310-1.eml, and the first missing number ends the
  // search.
  for (int n = 1;; ++n) {
    const auto base = test::smtp_capture_dir() / (std::to_string(port) + "-" + std::to_string(n));
    if (!std::filesystem::exists(base.string() + ".eml")) break;
    out.push_back({test::read_file(base.string() + ".eml"), Json::parse(test::read_file(base.string() + ".json"))});
  }
  return out;
}

// The notes of the messages the server holds until the test lets them go (those to "slow"
// recipients); removing a note lets its message go.
std::vector<std::filesystem::path> held_messages() {
  // Gathered into a list first, so that a caller can delete the notes without changing a directory
  // that is being iterated.
  std::vector<std::filesystem::path> held;
  for (const auto& entry : std::filesystem::directory_iterator(test::smtp_capture_dir()))
    if (entry.path().filename().string().starts_with("held-")) held.push_back(entry.path());
  return held;
}

// The number of messages in the Sent folder, and the newest one.
std::pair<int, std::string> sent_folder() {
  const test::TempDir dir("zarvo-fetch-");
  const Json r = test::mail_check({"fetch", (test::pki_dir() / "ca.crt").string(), std::to_string(test::kImapPort),
                                   "Sent", (dir.path / "m.eml").string()});
  // Stays empty if the fetch left no m.eml, so a caller sees a count with an empty text.
  std::string newest;
  if (std::filesystem::exists(dir.path / "m.eml")) newest = test::read_file(dir.path / "m.eml");
  return {r["count"].get<int>(), newest};
}

Json inspect(const std::string& bytes) {
  const test::TempDir dir("zarvo-inspect-");
  test::write_file(dir.path / "m.eml", bytes);
  return test::mail_check({"inspect", (dir.path / "m.eml").string()});
}

// Json::parse throws on an answer that is no JSON, such as an "ERROR: ..." text, and that fails
// the test.
Json history() { return Json::parse(test::answer(test::call("sent_email_history"))); }

// Returned as raw text, so the tests also pin the order and the spacing of the stored list. A
// missing file gives "".
std::string recipients_file() {
  const auto p = app_data_file("recent-email-recipients.json");
  return std::filesystem::exists(p) ? test::read_file(p) : "";
}

// The data folder is reset for each test, but the SMTP captures and the Sent folder live as long
// as the peers. Tests therefore compare mail counts taken before and after, while the history can
// be checked for an exact size. send returns the answer as text: "true" if the Sent copy was
// stored, "false" if storing it failed, "null" if it is switched off, or a text that starts with
// "ERROR: ".
class SendTest : public ::testing::Test {
 protected:
  void SetUp() override { test::reset_data_folder(); }
  std::string send(const Json& args) { return test::answer(test::call("send_pdf_email", args)); }
};

TEST_F(SendTest, PdfWithSignatureImageEndToEnd) {
  test::store_config_json(config(test::kSmtpTlsAuth, "TLS", true));
  const std::string pdf = pdf_bytes(300000);
  const std::string image = png_bytes();
  const std::string name = "Bericht \xC3\x9C" "bersicht.pdf";
  // The blank in front of bob's address must be gone from the envelope and the To header, but the
  // history and the recent recipients keep the address as it was entered.
  Json d = draft({"anna@example.com", " bob@example.com"}, {"carl@example.com"});
  d["signatureImage"] = {{"mime", "image/png"}, {"bytes", bytes_json(image)}};
  const std::size_t before = captured(test::kSmtpTlsAuth).size();
  const int sent_before = sent_folder().first;

  ASSERT_EQ(send({{"draft", d}, {"filename", name}, {"pdf", bytes_json(pdf)}, {"pdfPath", "/home/u/" + name}}),
            "true");

  const auto received = captured(test::kSmtpTlsAuth);
  ASSERT_EQ(received.size(), before + 1);
  const Capture& smtp = received.back();
  EXPECT_EQ(smtp.envelope["from"], "me@example.com");
  // The envelope lists the To and Cc recipients together; the To header checked further down names
  // only the first two.
  EXPECT_EQ(smtp.envelope["to"], Json::array({"anna@example.com", "bob@example.com", "carl@example.com"}));

  const auto [count, copy] = sent_folder();
  EXPECT_EQ(count, sent_before + 1);
  // Hashes keep a failure message readable, where comparing the strings would print hundreds of
  // kilobytes.
  EXPECT_EQ(sha256_hex(copy), sha256_hex(smtp.bytes));
  EXPECT_EQ(copy.size(), smtp.bytes.size());

  const Json j = inspect(smtp.bytes);
  // The parts are listed depth first: the mixed part holds the alternative part and the PDF, the
  // alternative part holds the plain text and the related part, and the related part holds the
  // HTML and its image.
  EXPECT_EQ(j["tree"], Json::array({"multipart/mixed", "multipart/alternative", "text/plain", "multipart/related",
                                    "text/html", "image/png", "application/pdf"}));
  EXPECT_EQ(j["defects"], Json::array());
  EXPECT_EQ(j["headers"]["Subject"], d["subject"]);
  EXPECT_EQ(j["headers"]["To"], "anna@example.com, bob@example.com");
  EXPECT_EQ(j["from_rfc2047"], "Zo\xC3\xAB Sender <me@example.com>");
  std::string plain = j["plain"];
  // Mail lines end in CRLF while the draft uses a bare LF. Erasing one character at p removes just
  // the CR, so "a\r\nb" becomes "a\nb". Each round removes one pair, so the loop ends.
  for (std::size_t p; (p = plain.find("\r\n")) != std::string::npos;) plain.erase(p, 1);
  EXPECT_EQ(plain, d["plain"]);
  const std::string html = j["html"];
  // The image must stand exactly where the draft had its marker comment, and nothing of the marker
  // may remain.
  EXPECT_NE(html.find("<p>anbei der Bericht.</p><img src=\"cid:"), std::string::npos) << html;
  EXPECT_EQ(html.find("zarvo-signature-image"), std::string::npos);
  ASSERT_EQ(j["images"].size(), 1u);
  EXPECT_EQ(j["images"][0]["sha256"], sha256_hex(image));
  // A Content-ID header wraps the id in angle brackets and a cid: link does not, so the comparison
  // skips the first character and takes the next 36.
  EXPECT_NE(html.find(j["images"][0]["cid"].get<std::string>().substr(1, 36)), std::string::npos);
  ASSERT_EQ(j["attachments"].size(), 1u);
  EXPECT_EQ(j["attachments"][0]["filename"], name);
  EXPECT_EQ(j["attachments"][0]["sha256"], sha256_hex(pdf));

  const Json h = history();
  ASSERT_EQ(h.size(), 1u);
  EXPECT_EQ(h[0]["to"], Json::array({"anna@example.com", " bob@example.com"}));
  EXPECT_EQ(h[0]["cc"], Json::array({"carl@example.com"}));
  EXPECT_EQ(h[0]["subject"], d["subject"]);
  EXPECT_EQ(h[0]["attachmentName"], name);
  EXPECT_EQ(h[0]["pdfPath"], "/home/u/" + name);
  // The newest address comes first: To followed by Cc gives anna, bob, carl, and the stored list
  // is the reverse of that.
  EXPECT_EQ(recipients_file(), R"(["carl@example.com"," bob@example.com","anna@example.com"])");
  EXPECT_EQ(test::file_mode(app_data_file("sent-email-history.json")), 0600u);
  EXPECT_EQ(test::file_mode(app_data_file("recent-email-recipients.json")), 0600u);
}

// The data folder is not reset between the two halves, so the history grows from one entry to two
// and the second recipient goes in front of the first.
TEST_F(SendTest, SentCopyOffOrDown) {
  // Off: null, over STARTTLS, without attachment.
  test::store_config_json(config(test::kSmtpStartTlsAuth, "STARTTLS", false));
  const int sent_before = sent_folder().first;
  EXPECT_EQ(send({{"draft", draft({"anna@example.com"})}, {"filename", ""}}), "null");
  EXPECT_EQ(sent_folder().first, sent_before);
  Json h = history();
  ASSERT_EQ(h.size(), 1u);
  EXPECT_TRUE(h[0]["attachmentName"].is_null());
  EXPECT_TRUE(h[0]["pdfPath"].is_null());

  // Down: false, the mail is sent and both histories are updated.
  test::store_config_json(config(test::kSmtpTlsOpen, "TLS", true, test::kClosedPort));
  const std::size_t before = captured(test::kSmtpTlsOpen).size();
  EXPECT_EQ(send({{"draft", draft({"dora@example.com"})},
                  {"filename", "a.zip"},
                  {"pdf", bytes_json(std::string("PK\x03\x04", 4) + "zipdata")},
                  {"pdfPath", "/home/u/a.pdf"}}),
            "false");
  EXPECT_EQ(captured(test::kSmtpTlsOpen).size(), before + 1);
  h = history();
  ASSERT_EQ(h.size(), 2u);
  EXPECT_EQ(h[0]["attachmentName"], "a.zip");
  EXPECT_TRUE(h[0]["pdfPath"].is_null());  // a ZIP keeps no document path
  EXPECT_EQ(recipients_file(), R"(["dora@example.com","anna@example.com"])");
}

// The send fails in four ways: a refused recipient (550), where the valid address in the same
// message does not help; a wrong SMTP password (535); a port that takes no connection; and no
// stored settings at all.
TEST_F(SendTest, RejectionsChangeNoHistoryAndReleaseTheLock) {
  test::store_config_json(config(test::kSmtpTlsAuth, "TLS", true));
  const int sent_before = sent_folder().first;
  EXPECT_EQ(send({{"draft", draft({"anna@example.com", "reject@example.com"})}, {"filename", ""}}),
            "ERROR: SMTP server rejected the request (550). Check the sender, recipients and attachment limit.");
  test::store_config_json(config(test::kSmtpTlsAuth, "TLS", true, test::kImapPort, "wrong"));
  EXPECT_EQ(send({{"draft", draft({"anna@example.com"})}, {"filename", ""}}),
            "ERROR: SMTP server rejected the request (535). Check the sender, recipients and attachment limit.");
  test::store_config_json(config(test::kClosedPort, "TLS", true));
  EXPECT_EQ(send({{"draft", draft({"anna@example.com"})}, {"filename", ""}}),
            "ERROR: SMTP could not confirm acceptance. Check your email account before retrying.");
  // Removes the stored settings, which is what brings about the next error.
  test::reset_data_folder();
  EXPECT_EQ(send({{"draft", draft({"anna@example.com"})}, {"filename", ""}}), "ERROR: Save the SMTP settings first.");
  EXPECT_EQ(sent_folder().first, sent_before);
  EXPECT_FALSE(std::filesystem::exists(app_data_file("sent-email-history.json")));
  EXPECT_FALSE(std::filesystem::exists(app_data_file("recent-email-recipients.json")));

  // None of the failures above kept the send lock.
  test::store_config_json(config(test::kSmtpTlsOpen, "TLS", false));
  EXPECT_EQ(send({{"draft", draft({"anna@example.com"})}, {"filename", ""}}), "null");
}

TEST_F(SendTest, OnlyOneSendAtATime) {
  test::store_config_json(config(test::kSmtpTlsOpen, "TLS", false));
  const std::size_t before = captured(test::kSmtpTlsOpen).size();
  std::string answers[2];
  std::atomic<int> answered{0};
  // Releases both threads together, so that their sends overlap. Each thread takes i by value
  // because the loop goes on changing it.
  std::barrier start(2);
  std::thread threads[2];
  for (int i = 0; i < 2; ++i)
    threads[i] = std::thread([&, i] {
      start.arrive_and_wait();
      answers[i] = test::answer(test::call("send_pdf_email", {{"draft", draft({"slow@example.com"})}, {"filename", ""}}));
      ++answered;
    });
  // The server holds the message of a send that got through. While it holds one, the other send
  // has been answered; had both got through, it holds two. Then the messages are let go.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // The last two conditions keep a broken run from hanging: both sends may return without a held
  // message, or nothing may happen for 60 seconds. The checks after the joins then report the
  // failure.
  for (;;) {
    const std::size_t held = held_messages().size();
    if ((answered >= 1 && held >= 1) || held >= 2 || answered == 2 || std::chrono::steady_clock::now() > limit) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // This must come before the joins: a held send cannot return until its note is gone, so joining
  // first would block the test.
  for (const auto& note : held_messages()) std::filesystem::remove(note);
  for (auto& t : threads) t.join();
  // Read after the joins, when no thread writes the answers any more. Each comparison adds 0 or 1,
  // so a sum of 1 means that one send was turned away by the lock, and 0 that none was.
  const int busy = (answers[0] == "ERROR: An email is already being sent.") + (answers[1] == "ERROR: An email is already being sent.");
  EXPECT_EQ(busy, 1) << answers[0] << " / " << answers[1];
  EXPECT_TRUE(answers[0] == "null" || answers[1] == "null") << answers[0] << " / " << answers[1];
  EXPECT_EQ(captured(test::kSmtpTlsOpen).size(), before + 1);
  EXPECT_EQ(history().size(), 1u);
}

// A delivered mail still answers "null" when the history cannot be parsed. The recipients are a
// separate file and are updated all the same.
TEST_F(SendTest, CorruptHistoryIsLeftAlone) {
  test::store_config_json(config(test::kSmtpTlsOpen, "TLS", false));
  test::write_file(app_data_file("sent-email-history.json"), "{ not json");
  EXPECT_EQ(send({{"draft", draft({"erik@example.com"})}, {"filename", ""}}), "null");
  EXPECT_EQ(test::read_file(app_data_file("sent-email-history.json")), "{ not json");
  EXPECT_EQ(recipients_file(), R"(["erik@example.com"])");
}

// Every writer of the three stored lists (a send, a save of the Contact screen, a save called
// directly) against each kind of flaw in each list file, the file's bytes compared before and
// after: a file that cannot be read as a whole is never replaced; an element that cannot be read
// (a wrong or missing field, a value of the wrong type) is written back unchanged, in its place.
TEST_F(SendTest, NoWriterDestroysWhatItCouldNotRead) {
  // Run before every case, so that no flawed file or new entry of one case reaches the next.
  auto fresh = [] {
    test::reset_data_folder();
    test::store_config_json(config(test::kSmtpTlsOpen, "TLS", false));
  };
  const std::string good_sent =
      R"({"id":"0f8fad5b-d9cb-469f-a165-70867728950e","to":["ann@x.com"],"cc":[],"subject":"Hi","sentAt":7,)"
      R"("attachmentName":null,"pdfPath":null})";
  const std::string ann = "{\n    \"name\": \"Ann\",\n    \"email\": \"ann@x.com\"\n  }";
  const std::string bo = "{\n    \"name\": \"Bo\",\n    \"email\": \"bo@x.com\"\n  }";
  const std::string nina = "{\n    \"name\": \"Nina\",\n    \"email\": \"nina@x.com\"\n  }";
  // Builds the file in the exact layout that a contact save is expected to write, with a two-space
  // indent and no newline at the end, because the results are compared byte for byte.
  auto contacts = [](const std::vector<std::string>& elements) {
    std::string out = "[\n  ";
    for (std::size_t i = 0; i < elements.size(); ++i) out += (i ? ",\n  " : "") + elements[i];
    return out + "\n]";
  };
  // 300 opening brackets, a 1 and 300 closing ones: well-formed JSON whose depth is its only flaw.
  const std::string deep = std::string(300, '[') + "1" + std::string(300, ']');
  enum class Writer { Send, ContactScreen, DirectSave };
  struct List {
    const char* file;
    Writer writes_it;  // besides the direct save, which writes what the Contact screen writes
    std::string latin1, cut, too_deep;  // whole files that cannot be read
    std::string wrong_field, wrong_type;  // elements that cannot be read
    std::function<std::string(const std::string& flawed)> file_with;  // a readable file holding it
    std::function<std::string(const std::string& flawed)> written;    // that file after its writer
  };
  // Each row holds the flawed texts and the expected results for one file. The cut history ends 33
  // characters into the 36-character id of its second entry, the cut contacts right after the
  // quote that opens "email". A send puts its entry in front of the stored ones, while a contact
  // save appends Nina at the end, so the expected texts differ in where the new element stands.
  const List lists[] = {
      {"sent-email-history.json", Writer::Send,
       "[" + good_sent + R"(,{"id":"x","to":["Jos)" "\xE9" R"("],"cc":[],"subject":"s","sentAt":1}])",
       "[" + good_sent + "," + good_sent.substr(0, 40), "[" + good_sent + R"(,{"subject":)" + deep + "}]",
       R"({"id":"0f8fad5b-d9cb-469f-a165-70867728950f","to":["b@x.com"],"cc":null,"subject":"s","sentAt":-1})", "5",
       [=](const std::string& flawed) { return "[" + good_sent + "," + flawed + "," + good_sent + "]"; },
       // The new entry goes in front of the stored text, which follows unchanged.
       [=](const std::string& flawed) { return "," + good_sent + "," + flawed + "," + good_sent + "]"; }},
      {"recent-email-recipients.json", Writer::Send, "[\"old@x.com\",\"Jos\xE9@x.com\"]", "[\"old@x.com\",\"ne",
       "[\"old@x.com\"," + deep + "]", R"({"address":"b@x.com"})", "42",
       [](const std::string& flawed) { return "[\"old@x.com\"," + flawed + ",\"two@x.com\"]"; },
       [](const std::string& flawed) { return "[\"erik@example.com\",\"old@x.com\"," + flawed + ",\"two@x.com\"]"; }},
      {"business-contacts.json", Writer::ContactScreen, contacts({ann, "{\"name\": \"Jos\xE9\", \"email\": \"j@x.com\"}"}),
       contacts({ann}).substr(0, 30), contacts({ann, R"({"name": )" + deep + R"(, "email": "d@x.com"})"}),
       R"({"name": "Bank", "email": null})", "42",
       [=](const std::string& flawed) { return contacts({ann, flawed, bo}); },
       [=](const std::string& flawed) { return contacts({ann, flawed, bo, nina}); }},
  };
  const Json new_contact = {{"name", "Nina"}, {"email", "nina@x.com"}};
  // Makes one write and returns its answer. A contact save first reads the list, adds Nina and
  // hands back the whole list. If the reading fails, rows stays empty and only Nina is handed
  // over, which is the case where a save that went through would wipe out the stored contacts.
  auto write = [&](Writer w) -> std::string {
    if (w == Writer::Send) return send({{"draft", draft({"erik@example.com"})}, {"filename", ""}});
    Json rows = Json::array();
    const std::string read = test::answer(test::call("business_contacts"));
    if (read.rfind("ERROR: ", 0) != 0) rows = Json::parse(read);
    // A direct call knows the contacts only as shown.
    if (w == Writer::DirectSave)
      for (Json& r : rows) r.erase("ref");
    rows.push_back(new_contact);
    return test::answer(test::call("save_business_contacts", {{"contacts", rows}}));
  };
  for (const List& l : lists) {
    for (const Writer w : {Writer::Send, Writer::ContactScreen, Writer::DirectSave}) {
      // False for pairs such as a send and business-contacts.json. The writer must then succeed
      // and leave the flawed file as it is, because it has no business with it.
      const bool writes = w == l.writes_it || (w == Writer::DirectSave && l.writes_it == Writer::ContactScreen);
      const char* writer = w == Writer::Send ? "a send" : w == Writer::ContactScreen ? "a Contact screen save" : "a direct save";
      // std::pair deduces const char* for the literals, so descriptions of different lengths fit
      // into one list.
      for (const auto& [flaw, text] : {std::pair{"a byte that is no UTF-8", l.latin1}, std::pair{"a cut end", l.cut},
                                       std::pair{"a value nested 300 deep", l.too_deep}}) {
        SCOPED_TRACE(std::string(l.file) + " with " + flaw + ", then " + writer);
        fresh();
        test::write_file(app_data_file(l.file), text);
        const std::string answer = write(w);
        // Only a contact save reports the unreadable file. A send answers "null" even when it
        // could not add to its list, since the mail itself has gone out.
        if (writes && w != Writer::Send)
          EXPECT_EQ(answer.rfind("ERROR: Contacts were not saved: the saved contacts in \"", 0), 0u) << answer;
        else
          EXPECT_EQ(answer, "null");
        EXPECT_EQ(test::read_file(app_data_file(l.file)), text);
      }
      for (const auto& [flaw, element] : {std::pair{"an element with a wrong field", l.wrong_field},
                                          std::pair{"an element of a wrong type", l.wrong_type}}) {
        SCOPED_TRACE(std::string(l.file) + " with " + flaw + ", then " + writer);
        fresh();
        const std::string text = l.file_with(element);
        test::write_file(app_data_file(l.file), text);
        EXPECT_EQ(write(w), "null");
        const std::string after = test::read_file(app_data_file(l.file));
        // An unreadable element does not stop a writer, unlike an unreadable file: the write
        // succeeds and the element must come out with the same bytes between the same neighbours.
        if (!writes) {
          EXPECT_EQ(after, text);
        } else if (w == Writer::Send && l.file == std::string("sent-email-history.json")) {
          // The text of the new entry, with its own id and time, is not known here. So only the
          // stored tail is compared as bytes, and the new entry is checked by its recipient.
          EXPECT_TRUE(after.ends_with(l.written(element))) << after;
          EXPECT_EQ(Json::parse(after)[0]["to"], Json::array({"erik@example.com"}));
        } else {
          EXPECT_EQ(after, l.written(element));
        }
      }
    }
  }
}

TEST_F(SendTest, LargestAttachment) {
  test::store_config_json(config(test::kSmtpTlsOpen, "TLS", true));
  const std::string pdf = pdf_bytes(20000000);
  // The attachment travels as a separate buffer: {"$zarvoBytes": 0} stands for the first element
  // of the list in the last argument. With bytes_json the request would need a JSON number for
  // each of the 20,000,000 bytes.
  EXPECT_EQ(test::answer(test::call("send_pdf_email",
                                    {{"draft", draft({"anna@example.com"})},
                                     {"filename", "big.pdf"},
                                     {"pdf", {{"$zarvoBytes", 0u}}}},
                                    {test::to_bytes(pdf)})),
            "true");
  const Capture smtp = captured(test::kSmtpTlsOpen).back();
  const auto [count, copy] = sent_folder();
  EXPECT_GT(count, 0);
  EXPECT_EQ(copy.size(), smtp.bytes.size());
  EXPECT_EQ(sha256_hex(copy), sha256_hex(smtp.bytes));
  // Base64 turns 20,000,000 bytes into 26,666,668 characters. Lines of 76 characters add about
  // 350,878 line ends of 2 bytes, which makes some 27,368,000 bytes, so a smaller message would
  // mean a shortened attachment.
  EXPECT_GT(smtp.bytes.size(), 27000000u);
}

}  // namespace
}  // namespace zarvo::mail
