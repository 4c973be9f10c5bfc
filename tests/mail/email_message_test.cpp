// The message builder: addresses, limits, the MIME tree and its encodings, read back by Python's
// email package.
#include <gtest/gtest.h>

#include <openssl/sha.h>

#include "mail/email_address.h"
#include "mail/email_message.h"
#include "mail/mail_error.h"
#include "mail/mime_writer.h"
#include "tests/mail/test_support.h"

namespace zarvo::mail {
namespace {

using test::Json;
using test::sha256_hex;

// Returns exactly the asked number of bytes, starting with the 8-byte PNG signature. It is not a
// decodable picture; the tests need only the signature and the size.
std::vector<std::uint8_t> png(std::size_t size) {
  std::vector<std::uint8_t> b = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  // The factor makes neighbouring bytes differ, wrapping at 256: index 40 gives 280, stored as 24.
  // Lost or swapped bytes would therefore change the checksum compared later.
  for (std::size_t i = b.size(); i < size; ++i) b.push_back(static_cast<std::uint8_t>(i * 7));
  // Matters for sizes below 8, where it cuts the signature short.
  b.resize(size);
  return b;
}

// The same idea for a PDF: 9 bytes of header line, then filler, so pdf(10) carries a single filler
// byte.
std::vector<std::uint8_t> pdf(std::size_t size) {
  std::vector<std::uint8_t> b = {'%', 'P', 'D', 'F', '-', '1', '.', '7', '\n'};
  for (std::size_t i = b.size(); i < size; ++i) b.push_back(static_cast<std::uint8_t>(i * 31 + 5));
  b.resize(size);
  return b;
}

// A draft the builder accepts, with one recipient and neither Cc nor image. Tests alter one part
// of it.
Draft draft() {
  Draft d;
  d.to = {"anna@example.com"};
  d.subject = "Quarterly report";
  d.plain = "Hello Anna,\nplease find the report attached.\n";
  d.html = "<p>Hello Anna,</p><p>please find the report attached.</p>";
  return d;
}

// The builder's error text, or "" when it builds.
std::string build_error(Draft d, const std::string& name = "", std::optional<std::vector<std::uint8_t>> file = {},
                        const std::string& from = "me@example.com") {
  // Only MailError becomes text; another kind of exception leaves the function and fails the test.
  // The sender name is passed as empty, so faults in that name have to be tested by calling the
  // builder directly.
  try {
    build_email_message(from, "", std::move(d), name, std::move(file));
    return "";
  } catch (const MailError& e) {
    return e.what();
  }
}

// Python hands text back with the message's CR LF line ends.
std::string lf(std::string s) {
  std::string o;
  // Drops a CR only when LF follows: "a\r\nb\rc" becomes "a\nb\rc". A lone CR is kept, and norm
  // deals with it further down.
  for (std::size_t i = 0; i < s.size(); ++i)
    if (!(s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n')) o.push_back(s[i]);
  return o;
}

// The message goes through a file because the checking helper is given a path. What comes back is
// the parsed view: tree, headers, decoded parts and defects.
Json inspect(const std::string& bytes) {
  const test::TempDir dir("zarvo-mime-");
  test::write_file(dir.path / "m.eml", bytes);
  return test::mail_check({"inspect", (dir.path / "m.eml").string()});
}

TEST(EmailAddressTest, ParsesBareAddressesOnly) {
  struct Case {
    const char* in;
    const char* out;  // nullptr: refused
  };
  // White space around the address is trimmed, including the no-break space. A quoted local part
  // may hold a blank or an at sign, and a domain may be a bracketed address. A non-ASCII domain is
  // turned into its xn-- form, but a non-ASCII local part is refused. Display names are refused,
  // and so are line breaks, even inside quotes, since they could carry another header or SMTP
  // command.
  const Case cases[] = {
      {"anna@example.com", "anna@example.com"},
      {"  anna@example.com\t", "anna@example.com"},
      {"\xC2\xA0" "anna@example.com", "anna@example.com"},
      {"first.last+tag@sub.example.co", "first.last+tag@sub.example.co"},
      {"\"john doe\"@example.com", "\"john doe\"@example.com"},
      {"\"a@b\"@example.com", "\"a@b\"@example.com"},
      {"user@[192.0.2.1]", "user@[192.0.2.1]"},
      {"user@[IPv6:2001:db8::1]", "user@[IPv6:2001:db8::1]"},
      {"user@localhost", "user@localhost"},
      {"user@m\xC3\xBCnchen.de", "user@xn--mnchen-3ya.de"},
      {"Anna <anna@example.com>", nullptr},
      {"anna@", nullptr},
      {"@example.com", nullptr},
      {"anna", nullptr},
      {".anna@example.com", nullptr},
      {"an..na@example.com", nullptr},
      {"anna@exa mple.com", nullptr},
      {"anna@-example.com", nullptr},
      {"anna@example..com", nullptr},
      {"anna@example.com\r\nBcc: eve@example.com", nullptr},
      {"anna@example.com>\r\nRCPT TO:<eve@example.com", nullptr},
      {"\"a\r\nb\"@example.com", nullptr},
      {"j\xC3\xB6rg@example.com", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    if (c.out) {
      EXPECT_EQ(parse_email_address(c.in).address(), c.out);
    } else {
      EXPECT_THROW(parse_email_address(c.in), MailError);
    }
  }
  // 64 bytes is the longest local part accepted; the next line tries 65.
  EXPECT_EQ(parse_email_address(std::string(64, 'a') + "@x.org").local.size(), 64u);
  EXPECT_THROW(parse_email_address(std::string(65, 'a') + "@x.org"), MailError);
  // The length is judged before trimming: blanks never carry a huge text past the rules.
  const std::string address = "anna@example.com";
  // The address has 16 bytes, so (320 - 16) / 2 gives 152 blanks on each side and a text of
  // exactly 320 bytes. One blank more is refused although the trimmed address would be the same.
  const std::string pad((320 - address.size()) / 2, ' ');
  EXPECT_EQ(parse_email_address(pad + address + pad).address(), address);
  EXPECT_THROW(parse_email_address(pad + address + pad + " "), MailError);
  EXPECT_THROW(parse_email_address(std::string(15u << 20, ' ') + address), MailError);
}

TEST(EmailMessageTest, LimitsAtTheirBoundaries) {
  // Duplicates count: 30 and 21 copies of just two addresses are refused as 51. Cc does not make
  // up for an empty To.
  const std::string kRecipients = "Enter between 1 and 50 recipients, including CC.";
  // One message covers the length limits of subject, plain text and HTML, and also control
  // characters in the subject. U+0085 is refused there, while U+00A0 is not a control character
  // and passes.
  const std::string kLength = "Check the email subject and message length.";
  // The name is checked even when no file comes with it. Its limit is 1024 bytes, extension
  // included.
  const std::string kName = "Invalid attachment name.";
  const std::string kAddresses = "Check the email addresses.";
  // 512 KB means 512 * 1024, or 524288 bytes. The declared type must match the first bytes and is
  // compared with its letter case: "image/PNG" is refused. The three bytes FF D8 FF are enough for
  // a JPEG, but 7 of the 8 signature bytes are not for a PNG.
  const std::string kImage = "Choose a valid PNG or JPEG signature image up to 512 KB.";
  // Extension and content must agree, so PDF bytes under a zip name are refused. The extension may
  // be in upper case.
  const std::string kKind = "Choose a valid PDF or ZIP attachment.";
  // The limit is decimal, 20000000 bytes. Kind is judged before size: the oversized PDF bytes
  // named big.zip get the message about the kind.
  const std::string kSize = "This attachment exceeds the 20 MB sending limit. Save it or send a share link.";

  auto with = [](std::function<void(Draft&)> f) {
    Draft d = draft();
    f(d);
    return d;
  };
  auto recipients = [](std::size_t to, std::size_t cc) {
    // Captures by copy because the returned function is run after recipients has ended, when
    // references to its parameters would dangle.
    return [=](Draft& d) {
      d.to.assign(to, "a@example.com");
      d.cc.assign(cc, "b@example.com");
    };
  };
  auto image = [](std::string mime, std::vector<std::uint8_t> bytes) {
    return [=](Draft& d) { d.signature_image = SignatureImage{mime, bytes}; };
  };
  std::string e_subject;
  for (int i = 0; i < 499; ++i) e_subject += "\xC3\xA9";  // 998 bytes

  struct Case {
    const char* what;
    // Filled while the table is built, so the builder has run for all cases before the first
    // comparison.
    std::string error;
  };
  const Case cases[] = {
      {"50 recipients over To and Cc", build_error(with(recipients(30, 20)))},
      {"51 recipients", build_error(with(recipients(30, 21)))},
      {"empty To with Cc", build_error(with(recipients(0, 3)))},
      {"subject of 998 bytes", build_error(with([&](Draft& d) { d.subject = e_subject; }))},
      {"subject of 999 bytes", build_error(with([&](Draft& d) { d.subject = e_subject + "x"; }))},
      {"subject with a tab", build_error(with([](Draft& d) { d.subject = "a\tb"; }))},
      {"subject with CR LF", build_error(with([](Draft& d) { d.subject = "a\r\nBcc: eve@example.com"; }))},
      {"subject with U+0085", build_error(with([](Draft& d) { d.subject = "a\xC2\x85"; }))},
      {"subject with U+00A0", build_error(with([](Draft& d) { d.subject = "a\xC2\xA0" "b"; }))},
      {"plain of 256000 bytes", build_error(with([](Draft& d) { d.plain = std::string(256000, 'p'); }))},
      {"plain of 256001 bytes", build_error(with([](Draft& d) { d.plain = std::string(256001, 'p'); }))},
      {"html of 512000 bytes", build_error(with([](Draft& d) { d.html = std::string(512000, 'h'); }))},
      {"html of 512001 bytes", build_error(with([](Draft& d) { d.html = std::string(512001, 'h'); }))},
      {"name with a slash, no file", build_error(draft(), "a/b.pdf")},
      {"name with a backslash, no file", build_error(draft(), "a\\b.pdf")},
      {"name with LF", build_error(draft(), "a\nb.pdf")},
      {"name of 1024 bytes", build_error(draft(), std::string(1020, 'n') + ".pdf", pdf(100))},
      {"name of 1025 bytes", build_error(draft(), std::string(1021, 'n') + ".pdf", pdf(100))},
      {"sender refused", build_error(draft(), "", {}, "Me <me@example.com>")},
      {"recipient with a display name", build_error(with([](Draft& d) { d.cc = {"Eve <eve@example.com>"}; }))},
      {"PNG of 524288 bytes", build_error(with(image("image/png", png(524288))))},
      {"PNG of 524289 bytes", build_error(with(image("image/png", png(524289))))},
      {"PNG declared as JPEG", build_error(with(image("image/jpeg", png(100))))},
      {"mime in upper case", build_error(with(image("image/PNG", png(100))))},
      {"JPEG of 3 bytes", build_error(with(image("image/jpeg", {0xFF, 0xD8, 0xFF})))},
      {"PNG of 7 signature bytes", build_error(with(image("image/png", {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A})))},
      {"name of 3 bytes", build_error(draft(), ".pd", pdf(10))},
      {"upper-case .PDF", build_error(draft(), "REPORT.PDF", pdf(10))},
      {"zip name with PDF bytes", build_error(draft(), "a.zip", pdf(10))},
      {"zip", build_error(draft(), "a.zip", std::vector<std::uint8_t>{0x50, 0x4B, 0x03, 0x04, 0})},
      {"PDF of 20000000 bytes", build_error(draft(), "big.pdf", pdf(20000000))},
      {"PDF of 20000001 bytes", build_error(draft(), "big.pdf", pdf(20000001))},
      {"oversized file of the wrong kind", build_error(draft(), "big.zip", pdf(20000001))},
  };
  // Matched to the cases by position, with an empty text where the message builds. A new case
  // needs its entry at the same place.
  const std::string expected[] = {"", kRecipients, kRecipients, "", kLength, kLength, kLength, kLength, "", "",
                                  kLength, "", kLength, kName, kName, kName, "", kName, kAddresses, kAddresses, "",
                                  kImage, kImage, kImage, "", kImage, kKind, "", kKind, "", "", kSize, kKind};
  // Has to stop the test: the loop uses one index for both arrays and would read past the shorter
  // one.
  ASSERT_EQ(std::size(cases), std::size(expected));
  for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cases[i].error, expected[i]) << cases[i].what;
}

TEST(EmailMessageTest, TreeHeadersAndEnvelope) {
  Draft d = draft();
  // A repeated address and one with blanks around it: the blanks must go, and the repetition must
  // stay.
  d.to = {"anna@example.com", " bob@example.com ", "anna@example.com"};
  d.cc = {"carl@m\xC3\xBCnchen.de"};
  // The marker appears twice. Only the first is replaced by the image; the second stays as an HTML
  // comment, which a browser does not show.
  d.html = "<p>Hi</p><!--zarvo-signature-image--><p>bye</p><!--zarvo-signature-image-->";
  const auto image = png(3000);
  d.signature_image = SignatureImage{"image/png", image};
  const auto file = pdf(5000);
  // The literal is broken after the escapes because the next letters, f and b, are hex digits and
  // would be read as part of them.
  const std::string name = "Pr\xC3\xBC" "fbericht 2024 \xE2\x80\x93 \xC3\x9C" "bersicht.pdf";
  const EmailMessage m = build_email_message("me@example.com", "Mia \xC3\x96zt\xC3\xBCrk", d, name, file);

  EXPECT_EQ(m.envelope.from, "me@example.com");
  // The envelope lists To first and then Cc, in the order given, with the non-ASCII domain already
  // in its ASCII form.
  EXPECT_EQ(m.envelope.to, (std::vector<std::string>{"anna@example.com", "bob@example.com", "anna@example.com",
                                                     "carl@xn--mnchen-3ya.de"}));
  const Json j = inspect(m.bytes);
  // The parts in depth-first order: mixed holds alternative and the PDF, alternative holds the
  // plain text and related, and related holds the HTML with its image.
  EXPECT_EQ(j["tree"], Json::array({"multipart/mixed", "multipart/alternative", "text/plain", "multipart/related",
                                    "text/html", "image/png", "application/pdf"}));
  // Comparing the whole list fixes the order and also rules out extra headers.
  EXPECT_EQ(j["header_names"], Json::array({"From", "To", "Cc", "Subject", "Date", "MIME-Version", "Content-Type"}));
  EXPECT_EQ(j["headers"]["From"], "Mia \xC3\x96zt\xC3\xBCrk <me@example.com>");
  EXPECT_EQ(j["headers"]["To"], "anna@example.com, bob@example.com, anna@example.com");
  EXPECT_EQ(j["headers"]["Cc"], "carl@xn--mnchen-3ya.de");
  EXPECT_EQ(j["headers"]["MIME-Version"], "1.0");
  EXPECT_NE(j["headers"]["Date"].get<std::string>().find("+0000"), std::string::npos);
  EXPECT_EQ(j["defects"], Json::array());
  EXPECT_TRUE(j["seven_bit"].get<bool>());
  EXPECT_EQ(lf(j["plain"]), d.plain);
  EXPECT_EQ(j["plain_charset"], "utf-8");
  EXPECT_EQ(j["from_display"], "Mia \xC3\x96zt\xC3\xBCrk");
  EXPECT_EQ(j["from_rfc2047"], "Mia \xC3\x96zt\xC3\xBCrk <me@example.com>");

  ASSERT_EQ(j["images"].size(), 1u);
  const std::string cid = j["images"][0]["cid"];
  ASSERT_GE(cid.size(), 2u);
  // The Content-ID header puts the id in angle brackets, while a cid: link in the HTML uses it
  // without them.
  const std::string id = cid.substr(1, cid.size() - 2);
  EXPECT_EQ(id.size(), 36 + 1 + std::string(kContentIdDomain).size());
  EXPECT_EQ(j["images"][0]["disposition"], "inline");
  // The checksum is taken over the decoded part, so it proves that the image came through base64
  // unchanged.
  EXPECT_EQ(j["images"][0]["sha256"], sha256_hex(image));
  EXPECT_EQ(j["html"], "<p>Hi</p><img src=\"cid:" + id +
                           "\" alt=\"Email signature\" style=\"max-width:320px;height:auto\"><p>bye</p>"
                           "<!--zarvo-signature-image-->");

  ASSERT_EQ(j["attachments"].size(), 1u);
  EXPECT_EQ(j["attachments"][0]["filename"], name);
  EXPECT_EQ(j["attachments"][0]["disposition"], "attachment");
  EXPECT_EQ(j["attachments"][0]["sha256"], sha256_hex(file));
}

TEST(EmailMessageTest, BodyWithoutMarkerOrImageOrAttachment) {
  Draft d = draft();
  // The draft's HTML has no marker, so the image goes to the end of the body after a line break.
  // With no attachment the outer multipart/mixed falls away.
  d.signature_image = SignatureImage{"image/jpeg", {0xFF, 0xD8, 0xFF, 0xE0, 1, 2, 3}};
  Json j = inspect(build_email_message("me@example.com", "", d, "", std::nullopt).bytes);
  EXPECT_EQ(j["tree"], Json::array({"multipart/alternative", "text/plain", "multipart/related", "text/html", "image/jpeg"}));
  const std::string html = j["html"];
  EXPECT_EQ(html.rfind(d.html + "<br><img src=\"cid:", 0), 0u) << html;
  EXPECT_EQ(j["headers"]["From"], "me@example.com");
  // Without Cc recipients the header is left out, not written empty.
  EXPECT_FALSE(j["headers"].contains("Cc"));

  // A name without a file adds no part. Without an image, related disappears too and the HTML sits
  // directly in alternative.
  j = inspect(build_email_message("me@example.com", "", draft(), "ignored.pdf", std::nullopt).bytes);
  EXPECT_EQ(j["tree"], Json::array({"multipart/alternative", "text/plain", "text/html"}));
  EXPECT_EQ(j["html"], draft().html);
}

TEST(EmailMessageTest, LongAndNonAsciiTextStaysWithinLineLimits) {
  std::string subject;
  for (int i = 0; i < 499; ++i) subject += "\xC3\xA9";
  // A single run of 998 letters without a blank to fold at, so keeping the header lines short
  // takes more than breaking between words.
  const std::string ascii_subject(998, 's');
  std::string body;
  body += std::string(5000, 'x') + "\n";                 // one very long line
  body += "trailing spaces   \n\ttab first\n";           // white space at line ends
  body += ".dot first\nFrom the start\n";                // lines SMTP or mbox would touch
  body += "a=b =3D \xE2\x82\xAC\r\nCRLF line\rlone CR\n";  // equals signs, non-ASCII, CR LF and a lone CR
  const std::string long_name = std::string(1016, 'r') + "\xC3\xA9" ".pdf";  // 1022 bytes
  // Mixes non-ASCII letters, quotes and a backslash in a name too long for one line, so encoding
  // and folding have to work together.
  const std::string sender =
      "Zo\xC3\xAB " + std::string(60, 'x') + " \"quoted\" \\ \xC3\x98rsted " + std::string(60, 'y');
  // lf must run first; replacing CR straight away would turn one CR LF into two line ends. Both
  // sides of the comparison go through this, so it checks where the lines end and not which
  // character ended them.
  auto norm = [](std::string s) {  // Python hands back a lone CR as a line end of its own
    s = lf(s);
    for (char& c : s)
      if (c == '\r') c = '\n';
    return s;
  };

  // The third subject looks like an encoded word already. It must come back as the same letters,
  // so the builder has to encode it again rather than pass it through for a reader to decode.
  for (const std::string& subj : {subject, ascii_subject, std::string("=?utf-8?q?not-encoded?=")}) {
    Draft d = draft();
    d.subject = subj;
    d.plain = body;
    d.html = body;
    const EmailMessage m = build_email_message("me@example.com", sender, d, long_name, pdf(1000));
    EXPECT_TRUE(mime::is_transport_safe(m.bytes));
    const Json j = inspect(m.bytes);
    // 78 characters is the line length that the mail format recommends; the hard limit of 998 is
    // tested at the end of this file.
    EXPECT_LE(j["max_line"].get<int>(), 78);
    EXPECT_TRUE(j["seven_bit"].get<bool>());
    EXPECT_EQ(j["defects"], Json::array());
    EXPECT_EQ(j["headers"]["Subject"], subj);
    EXPECT_EQ(j["from_rfc2047"], sender + " <me@example.com>");
    EXPECT_EQ(j["attachments"][0]["filename"], long_name);
    EXPECT_EQ(norm(j["plain"]), norm(body));
    EXPECT_EQ(norm(j["html"]), norm(body));
  }

  // A plain ASCII name is one quoted string, special characters escaped.
  const std::string ascii_sender = std::string(50, 'x') + " \"quoted\" \\ name";
  const Json j = inspect(build_email_message("me@example.com", ascii_sender, draft(), "", std::nullopt).bytes);
  EXPECT_EQ(j["from_display"], ascii_sender);
  EXPECT_EQ(j["defects"], Json::array());
}

TEST(EmailMessageTest, NoFieldCanAddAHeader) {
  // A line break followed by a header. If a field let it through, the message would gain a Bcc
  // line.
  const std::string injected = "\r\nBcc: eve@example.com";
  struct Case {
    const char* field;
    std::string error;
  };
  const Case cases[] = {
      {"sender name",
       [&] {
         // Calls the builder itself because build_error has no parameter for the sender name. Both
         // returns must be std::string for the lambda's return type to be deduced.
         try {
           build_email_message("me@example.com", "Mia" + injected, draft(), "", std::nullopt);
           return std::string();
         } catch (const MailError& e) {
           return std::string(e.what());
         }
       }()},
      {"sender address", build_error(draft(), "", {}, "me@example.com" + injected)},
      {"subject", build_error([&] { Draft d = draft(); d.subject += injected; return d; }())},
      {"To", build_error([&] { Draft d = draft(); d.to[0] += injected; return d; }())},
      {"Cc", build_error([&] { Draft d = draft(); d.cc = {"c@example.com" + injected}; return d; }())},
      {"attachment name", build_error(draft(), "a.pdf" + injected, pdf(10))},
      {"signature image type",
       build_error([&] { Draft d = draft(); d.signature_image = SignatureImage{"image/png" + injected, png(10)}; return d; }())},
  };
  // By position, as in the limits test. Each field is refused by its own check with its usual
  // message; an empty text in the results would mean that the message was built.
  const std::string expected[] = {"Invalid sender name.", "Check the email addresses.",
                                  "Check the email subject and message length.", "Check the email addresses.",
                                  "Check the email addresses.", "Invalid attachment name.",
                                  "Choose a valid PNG or JPEG signature image up to 512 KB."};
  for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cases[i].error, expected[i]) << cases[i].field;
}

TEST(MimeWriterTest, QuotedPrintableAndBase64Lines) {
  // LF becomes CR LF, the equals sign =3D, and the blank before a line end =20, since mail servers
  // may strip it. The blank between a and b stays, and the two bytes of the last letter are
  // written as two codes.
  EXPECT_EQ(mime::encode_quoted_printable("a b\nc=d \n\xC3\xA9"), "a b\r\nc=3Dd=20\r\n=C3=A9");
  const std::string long_line = mime::encode_quoted_printable(std::string(200, 'z'));
  for (std::size_t start = 0; start < long_line.size();) {
    std::size_t end = long_line.find("\r\n", start);
    // The last line has no CR LF after it, so it ends with the text.
    if (end == std::string::npos) end = long_line.size();
    // The 76 include the equals sign that marks a soft break at the end of a cut line.
    EXPECT_LE(end - start, 76u);
    // Steps over the CR LF. After the last line this passes the end of the text, which ends the
    // loop.
    start = end + 2;
  }
  // 100 bytes make 136 base64 characters, one full line of 76 and one of 60, so the first CR LF is
  // expected at offset 76.
  const std::vector<std::uint8_t> bytes(100, 0xAB);
  const std::string b64 = mime::encode_base64_lines(bytes.data(), bytes.size());
  EXPECT_EQ(b64.substr(76, 2), "\r\n");
  // The last, shorter line is terminated as well, so whatever follows the data starts on a line of
  // its own.
  EXPECT_EQ(b64.back(), '\n');
  // A lone LF is refused even though the text ends correctly.
  EXPECT_FALSE(mime::is_transport_safe("a\nb\r\n"));
  // The limit is 998 bytes without the CR LF, so 999 letters fail and the 998 on the next line
  // pass.
  EXPECT_FALSE(mime::is_transport_safe(std::string(999, 'a') + "\r\n"));
  EXPECT_TRUE(mime::is_transport_safe(std::string(998, 'a') + "\r\n"));
}

}  // namespace
}  // namespace zarvo::mail
