/*
 * Builds a complete mail message and its SMTP envelope from a draft. build_email_message checks
 * sizes and addresses first, then grows the body from the inside out: the plain and HTML
 * alternatives, the HTML bundled with its signature picture, and around both an attachment. Header
 * fields are gathered along the way and joined with the body at the end. A failed check throws
 * MailError, so no partial message is returned. The draft readers pass members by position and so
 * depend on one shared order.
 */
#include "mail/email_message.h"

#include "mail/email_address.h"
#include "mail/mail_error.h"
#include "mail/mime_writer.h"
#include "src/lib/text_rules.h"
#include "src/lib/uuid.h"

namespace zarvo::mail {

namespace {

constexpr std::size_t kMaxRecipients = 50;
constexpr std::size_t kMaxSubject = 998;
constexpr std::size_t kMaxPlain = 256000;
constexpr std::size_t kMaxHtml = 512000;
constexpr std::size_t kMaxAttachmentName = 1024;
// This limit is binary, 512 * 1024 = 524288 bytes, while the attachment limit below is decimal, 20
// * 1000 * 1000.
constexpr std::size_t kMaxSignatureImage = 524288;
constexpr std::size_t kMaxAttachment = 20000000;

bool starts_with(const std::vector<std::uint8_t>& bytes, std::initializer_list<std::uint8_t> prefix) {
  // Content shorter than the prefix is simply no match, and this test keeps the index below in
  // range.
  if (bytes.size() < prefix.size()) return false;
  std::size_t i = 0;
  for (std::uint8_t b : prefix)
    if (bytes[i++] != b) return false;
  return true;
}

}  // namespace

std::vector<const Json*> draft_fields(const Json& value) {
  return record_fields(value, "Draft",
                       {{"to", true},
                        {"cc", true},
                        {"subject", true},
                        {"plain", true},
                        {"html", true},
                        {"signatureImage", false}},
                       6);
}

std::vector<const Json*> signature_image_fields(const Json& value) {
  return record_fields(value, "SignatureImage", {{"mime", true}, {"bytes", true}}, 2);
}

// Expects the result of draft_fields: the first five entries are required there, so they are read
// without a null test. The sixth, the signature image, is not read here, so the returned draft has
// none yet.
Draft draft_from_fields(const std::vector<const Json*>& f) {
  Draft d;
  d.to = read_string_list(*f[0]);
  d.cc = read_string_list(*f[1]);
  d.subject = read_string(*f[2]);
  d.plain = read_string(*f[3]);
  d.html = read_string(*f[4]);
  return d;
}

// Both lists share one limit: 30 and 20 pass, 30 and 21 do not. CC recipients alone are not
// enough, since the first list must not be empty.
bool recipient_count_ok(std::size_t to, std::size_t cc) { return to > 0 && to + cc <= kMaxRecipients; }

bool subject_ok(const std::string& subject) {
  // The size counts bytes, so 500 letters of two bytes each make 1000 and are refused.
  return subject.size() <= kMaxSubject && !contains_control_char(subject);
}

// An empty name passes, which suits a message without an attachment; with one, the builder's
// minimum length refuses it.
bool attachment_name_ok(const std::string& name) {
  return name.size() <= kMaxAttachmentName && !contains_control_char(name) && !contains_path_separator(name);
}

EmailMessage build_email_message(const std::string& sender_address, const std::string& sender_name, Draft draft,
                                 const std::string& attachment_name,
                                 std::optional<std::vector<std::uint8_t>> attachment,
                                 std::chrono::system_clock::time_point now) {
  // Sizes and characters.
  if (!recipient_count_ok(draft.to.size(), draft.cc.size()))
    throw MailError("Enter between 1 and 50 recipients, including CC.");
  if (!subject_ok(draft.subject) || draft.plain.size() > kMaxPlain || draft.html.size() > kMaxHtml)
    throw MailError("Check the email subject and message length.");
  if (!attachment_name_ok(attachment_name)) throw MailError("Invalid attachment name.");

  // Sender, subject and recipients. Every address is checked and written in its 7-bit form.
  const Mailbox sender = parse_email_address(sender_address);
  // The settings never store a name with a control character; a damaged or edited file could,
  // and a line break must not reach the header, even encoded.
  if (contains_control_char(sender_name)) throw MailError("Invalid sender name.");
  std::vector<std::string> fields;
  fields.push_back(mime::mailbox_field("From", sender_name, sender.address()));

  EmailMessage message;
  message.envelope.from = sender.address();
  std::vector<std::string> to;
  std::vector<std::string> cc;
  for (const std::string& a : draft.to) to.push_back(parse_email_address(a).address());
  for (const std::string& a : draft.cc) cc.push_back(parse_email_address(a).address());
  message.envelope.to = to;
  // SMTP delivers by the envelope, not by the header, so the CC recipients must be added here or
  // they would be named in the message but never receive it.
  message.envelope.to.insert(message.envelope.to.end(), cc.begin(), cc.end());
  fields.push_back(mime::address_list_field("To", to));
  if (!cc.empty()) fields.push_back(mime::address_list_field("Cc", cc));
  fields.push_back(mime::unstructured_field("Subject", draft.subject));

  // The body, with the signature image inside the HTML when there is one.
  mime::Part body;
  if (!draft.signature_image) {
    body = mime::multipart("alternative", {mime::text_part("plain", draft.plain), mime::text_part("html", draft.html)});
  } else {
    SignatureImage& image = *draft.signature_image;
    // The declared type and the leading bytes must agree, so a JPEG labelled "image/png" is
    // refused.
    const bool png = image.mime == "image/png" && starts_with(image.bytes, {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A});
    const bool jpeg = image.mime == "image/jpeg" && starts_with(image.bytes, {0xFF, 0xD8, 0xFF});
    if ((!png && !jpeg) || image.bytes.size() > kMaxSignatureImage)
      throw MailError("Choose a valid PNG or JPEG signature image up to 512 KB.");
    // The image tag and the Content-ID field must carry this same id, or the mail reader cannot
    // match the picture to its place in the HTML.
    const std::string content_id = random_uuid() + "@" + kContentIdDomain;
    const std::string tag =
        "<img src=\"cid:" + content_id + "\" alt=\"Email signature\" style=\"max-width:320px;height:auto\">";
    std::string html = std::move(draft.html);
    // Only the first marker is replaced; without one the picture goes at the end of the HTML.
    const std::size_t at = html.find(kSignatureMarker);
    if (at != std::string::npos) html.replace(at, std::char_traits<char>::length(kSignatureMarker), tag);
    else html += "<br>" + tag;

    mime::Part picture = mime::binary_part(image.mime, image.bytes);
    picture.fields.push_back("Content-Disposition: inline\r\n");
    picture.fields.push_back("Content-ID: <" + content_id + ">\r\n");
    // Mail readers show the last alternative they support, so plain text comes first. The picture
    // is grouped with the HTML because only that version refers to it.
    body = mime::multipart(
        "alternative",
        {mime::text_part("plain", draft.plain), mime::multipart("related", {mime::text_part("html", html), std::move(picture)})});
  }

  // The attachment, by name and content.
  mime::Part root;
  if (!attachment) {
    root = std::move(body);
  } else {
    std::string type;
    // Four is the length of either ending, so an empty or shorter name cannot match.
    if (attachment_name.size() < 4) throw MailError("Choose a valid PDF or ZIP attachment.");
    // Ending and leading bytes must fit the same type: a ZIP file named "a.pdf" fails both
    // branches and is refused.
    if (ascii_iends_with(attachment_name, ".pdf") && starts_with(*attachment, {'%', 'P', 'D', 'F', '-'}))
      type = "application/pdf";
    else if (ascii_iends_with(attachment_name, ".zip") && starts_with(*attachment, {0x50, 0x4B, 0x03, 0x04}))
      type = "application/zip";
    else
      throw MailError("Choose a valid PDF or ZIP attachment.");
    if (attachment->size() > kMaxAttachment)
      throw MailError("This attachment exceeds the 20 MB sending limit. Save it or send a share link.");
    mime::Part file = mime::binary_part(type, *attachment);
    // Releases the raw bytes, up to 20 million, before the whole message is assembled, to keep
    // peak memory down. The part must therefore not point into them.
    attachment.reset();
    file.fields.push_back(mime::attachment_disposition_field(attachment_name));
    root = mime::multipart("mixed", {std::move(body), std::move(file)});
  }

  // The complete message.
  fields.push_back(mime::date_field(now));
  fields.push_back("MIME-Version: 1.0\r\n");
  try {
    message.bytes = mime::format_message(fields, root);
  } catch (const std::exception&) {
    throw MailError("Unable to prepare email.");
  }
  // Checked on the finished bytes, so that header fields and body are covered together before the
  // message is handed out.
  if (!mime::is_transport_safe(message.bytes)) throw MailError("Unable to prepare email.");
  return message;
}

}  // namespace zarvo::mail
