/*
 * Posts a file to the saved script address and turns the reply into a download link. The password
 * and the saved endpoint are checked before a client is made; key, password and name then travel
 * as headers and the file as the body. Only a complete 2xx reply whose JSON object holds a
 * well-formed token yields a link, and the checks on the way throw ShareError with their own
 * message.
 */
#include "src/zip_share/share_upload.h"

#include <nlohmann/json.hpp>

#include "src/lib/text_rules.h"
#include "src/platform/hex_text.h"
#include "src/zip_share/share_endpoint.h"
#include "src/zip_share/share_error.h"
#include "src/zip_share/share_https.h"
#include "src/zip_share/share_url.h"
#include "src/zip_share/upload_key.h"

namespace zarvo::share {

namespace {

constexpr const char* kNotConfirmed = "Could not confirm the upload. Check your server before retrying.";

bool is_bidi_control(char32_t c) {
  return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// A text that can travel as a header value and shows what it is: no control character (C0, DEL
// or C1) and no bidirectional formatting character.
bool is_plain_header_text(std::string_view text) {
  for (char32_t c : decode_utf8(text))
    if (is_control_char(c) || is_bidi_control(c)) return false;
  return true;
}

}  // namespace

bool is_valid_share_pdf_name(std::string_view name) {
  for (char32_t c : decode_utf8(name)) {
    if (is_control_char(c) || is_bidi_control(c) || c == '/' || c == ':' || c == '\\') return false;
  }
  return true;
}

std::string to_lower_hex(std::string_view bytes) {
  return hex_text(bytes.data(), bytes.size());
}

std::string upload_share_file(const std::string& name, const Bytes& bytes, const std::string& password, bool is_pdf) {
  if (password.size() > kMaxPasswordBytes || password.find('\0') != std::string::npos)
    throw ShareError("Use a download password up to 72 UTF-8 bytes.");

  const std::optional<Endpoint> endpoint = load_share_endpoint();
  if (!endpoint) throw ShareError("Set up Cloud Storage first.");
  if (is_pdf && !endpoint->pdf)
    throw ShareError("Update the PHP script and test the connection in Cloud Storage first.");
  const std::string address = with_query_pair(validate_share_script_url(endpoint->url), "action", "upload");

  // Hex carries any password byte through a header: "é" (C3 A9) becomes "c3a9". An empty password
  // is still sent, as an empty header.
  std::string password_hex = to_lower_hex(password);
  ShareHttpClient client = ShareHttpClient::build();
  // A ZIP name goes into its header as it is: one that could change the request or disguise
  // itself is never sent.
  if (!is_pdf && !is_plain_header_text(name)) {
    wipe_secret(password_hex);
    throw ShareError(kNotConfirmed);
  }
  std::vector<HeaderField> headers = {
      {"X-Zarvo-Upload-Key", endpoint->key},
      {"X-Zarvo-Password", password_hex},
      is_pdf ? HeaderField{"X-Zarvo-Filename-Hex", to_lower_hex(name)} : HeaderField{"X-Zarvo-Filename", name},
      {"Content-Type", is_pdf ? "application/pdf" : "application/zip"},
  };
  wipe_secret(password_hex);
  const std::optional<HttpReply> reply = client.post(address, headers, bytes);
  // These indexes rely on the key and the password being the first two headers; keep that order
  // when adding one.
  wipe_secret(headers[0].value);
  wipe_secret(headers[1].value);
  // No reply does not prove that nothing was stored, since the connection may have failed after
  // the body was sent.
  if (!reply) throw ShareError(kNotConfirmed);
  if (reply->status < 200 || reply->status > 299)
    throw ShareError("Upload failed (HTTP " + std::to_string(reply->status) + ").");

  nlohmann::json body;
  try {
    // Thrown inside the try block so that a cut-off reply gets the same message as malformed JSON.
    if (!reply->body_complete) throw std::runtime_error("incomplete reply");
    body = nlohmann::json::parse(reply->body);
  } catch (const std::exception&) {
    throw ShareError("Unexpected server response.");
  }
  // A reply that is not an object takes the end iterator and fails like a missing token. The type
  // test must precede get_ref, which throws on a non-string.
  const auto token = body.is_object() ? body.find("token") : body.end();
  if (token == body.end() || !token->is_string() || !is_lower_hex_64(token->get_ref<const std::string&>()))
    throw ShareError("Invalid download token.");

  // Starts again from the saved address, so the link does not carry the upload action.
  return with_query_pair(validate_share_script_url(endpoint->url), "download", token->get<std::string>());
}

}  // namespace zarvo::share
