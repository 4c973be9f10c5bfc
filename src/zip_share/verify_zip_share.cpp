// Command `verify_zip_share`: checks the installed script at the given address with the upload
// key (the given one, else the key of the last written script, else the saved one for the same
// address) and saves the address and key as the share settings.
#include <nlohmann/json.hpp>

#include "src/lib/text_rules.h"
#include "src/zip_share/share_endpoint.h"
#include "src/zip_share/share_error.h"
#include "src/zip_share/share_https.h"
#include "src/zip_share/share_url.h"
#include "src/zip_share/upload_key.h"
#include "src/zip_share/zip_share_commands.h"

namespace zarvo::share {

namespace {

// A given key wins even when it is malformed; there is no falling back to the others. The empty
// text returned at the end fails is_lower_hex_64 in verify, which then asks for the key.
std::string choose_key(const std::string& given, const std::string& url) {
  if (!given.empty()) return given;
  if (std::optional<std::string> pending = load_pending_key()) return std::move(*pending);
  if (std::optional<Endpoint> saved = stored_key_for_url(load_share_endpoint(), url)) return saved->key;
  return "";
}

// Throws ShareError at the first failed check; settings are written only after all of them pass.
void verify(const std::string& url_argument, const std::string& key_argument) {
  const std::string url = validate_share_script_url(trim_white_space(url_argument));
  Endpoint endpoint;
  endpoint.url = url;
  endpoint.key = choose_key(key_argument, url);
  if (!is_lower_hex_64(endpoint.key)) throw ShareError("Enter the upload key from your PHP script.");

  ShareHttpClient client = ShareHttpClient::build();
  std::vector<HeaderField> headers = {{"X-Zarvo-Upload-Key", endpoint.key}};
  const std::optional<HttpReply> reply = client.get(with_query_pair(url, "action", "check"), headers);
  wipe_secret(headers[0].value);
  if (!reply) throw ShareError("Unable to reach the PHP script over HTTPS.");
  if (reply->status < 200 || reply->status > 299)
    throw ShareError("Server check failed (HTTP " + std::to_string(reply->status) +
                     "). Check HTTPS, the script and the upload key.");

  nlohmann::json body;
  try {
    // Thrown into the catch just below, so a cut-off reply and malformed JSON give the same
    // message.
    if (!reply->body_complete) throw std::runtime_error("incomplete reply");
    body = nlohmann::json::parse(reply->body);
  } catch (const std::exception&) {
    throw ShareError("Unexpected server response.");
  }
  // A reply such as [1] is treated like an object without the field. is_string must come before
  // get_ref, which throws a type error that is no ShareError.
  const auto protocol = body.is_object() ? body.find("protocol") : body.end();
  if (protocol == body.end() || !protocol->is_string() || protocol->get_ref<const std::string&>() != "zarvo-zip/1")
    throw ShareError("Unexpected server protocol.");
  const auto pdf = body.find("pdf");
  // A missing or non-boolean value counts as false, so "pdf": 1 leaves it off.
  endpoint.pdf = pdf != body.end() && pdf->is_boolean() && pdf->get<bool>();

  // Saving comes first: if it throws, the pending key is still there for another try.
  save_share_endpoint(endpoint);
  remove_pending_key();
}

}  // namespace

CommandResult verify_zip_share(CommandContext& ctx) {
  const std::string url = ctx.args.text("url");
  std::string key = ctx.args.text("key");
  try {
    verify(url, key);
    wipe_secret(key);
    return CommandResult::ok(nullptr);
  } catch (const ShareError& e) {
    // Both the success and the ShareError path wipe this copy of the key.
    wipe_secret(key);
    return CommandResult::fail(e.what());
  }
}

}  // namespace zarvo::share
