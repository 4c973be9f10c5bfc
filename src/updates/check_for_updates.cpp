/*
 * Runs the update check from the configured address to the cached token. check_for_updates_job
 * empties the manifest cache, fetches the token through ManifestSink, verifies it, passes the
 * sequence check, decides the route and builds the status, and stores the token only when all of
 * that succeeded. prepare_update_download later works from the cached token, so a check has to
 * succeed before a download can be prepared.
 */
#include "src/updates/check_for_updates.h"

#include "src/platform/https_client.h"
#include "src/update_protocol/https_url.h"
#include "src/update_protocol/strict_json.h"
#include "src/update_protocol/text_codec.h"
#include "src/update_protocol/verify_manifest.h"
#include "src/updates/manifest_cache.h"
#include "src/updates/update_codes.h"
#include "src/updates/update_commands.h"
#include "src/updates/update_status.h"
#include "src/updates/update_store.h"

namespace zarvo::updates {

using update::Error;

namespace {

// Keeps the manifest body in memory, refusing it as soon as it passes the size limit.
class ManifestSink : public platform::HttpsSink {
 public:
  explicit ManifestSink(std::uint64_t limit) : limit_(limit) {}
  bool on_response(long status, std::optional<std::uint64_t>) override {
    // Refuses 400 to 599 before any body is taken; other status codes go on, and their body has to
    // pass the later checks.
    if (status >= 400 && status <= 599) {
      error_ = codes::kConnectionError;
      return false;
    }
    return true;
  }
  bool on_data(const std::uint8_t* data, std::size_t size) override {
    // body_ never grows past limit_, so this subtraction cannot wrap, whereas adding size to the
    // length could. With a limit of 100 and 90 bytes held, 10 more fit and 11 stop the transfer.
    if (size > limit_ - body_.size()) {
      error_ = codes::kManifestInvalid;
      return false;
    }
    body_.append(reinterpret_cast<const char*>(data), size);
    return true;
  }
  std::string body_;
  std::string error_ = codes::kConnectionError;

 private:
  std::uint64_t limit_;
};

update::Result<std::string> fetch_manifest(const UpdateContext& context, const std::string& url) {
  ManifestSink sink(context.max_manifest_bytes);
  switch (platform::https_get(url, context.check_https, sink)) {
    case platform::HttpsOutcome::Complete:
      break;
    case platform::HttpsOutcome::StoppedBySink:
      return Error{sink.error_};
    case platform::HttpsOutcome::TransportError:
      return Error{codes::kConnectionError};
  }
  if (!update::is_valid_utf8(sink.body_)) return Error{codes::kManifestInvalid};
  // verify_manifest trims nothing, so white space around the body, such as a final line break, has
  // to go here; the trimmed text is also what gets cached.
  return std::string(update::trim_white_space(sink.body_));
}

}  // namespace

update::Result<std::optional<std::string>> load_manifest_url(const UpdateContext& context) {
  // The channel: an object whose "manifestUrl" is a text, null or absent; other members skipped.
  auto parsed = update::parse_json_strict(context.protocol.update_config_text);
  if (!parsed || !parsed->is_object()) return Error{codes::kConfigInvalid};
  auto it = parsed->find("manifestUrl");
  if (it == parsed->end() || it->is_null()) return std::optional<std::string>();
  auto url = update::json_string(*it);
  if (!url) return Error{codes::kConfigInvalid};
  if (url->empty()) return std::optional<std::string>();
  return std::optional<std::string>(*url);
}

update::Result<nlohmann::ordered_json> check_for_updates_job(const UpdateContext& context) {
  UpdateState& state = *context.state;
  // From here on a failed check leaves the cache empty.
  if (auto emptied = set_manifest_cache(state, std::nullopt); !emptied) return emptied.take_error();

  auto url = load_manifest_url(context);
  if (!url) return url.take_error();
  // load_manifest_url answers success with an empty optional when no address is set, which keeps
  // this case apart from a configuration that does not read.
  if (!url.value()) return Error{codes::kServiceNotConfigured};
  if (auto valid = update::validate_https_url(*url.value()); !valid) return valid.take_error();

  auto token = fetch_manifest(context, *url.value());
  if (!token) return token.take_error();
  auto claims = update::verify_manifest(token.value(), context.protocol);
  if (!claims) return claims.take_error();

  auto updates = updates_dir(context);
  if (!updates) return updates.take_error();
  if (auto sequence = check_update_sequence(context, updates.value(), claims.value()); !sequence) {
    return sequence.take_error();
  }
  // The last argument is false here, while prepare_update_download may pass true, so the download
  // decides its route anew instead of relying on this one.
  auto mode = decide_update_mode(context, claims.value(), context.running_version, false);
  if (!mode) return mode.take_error();
  auto status = build_update_status(claims.value(), context.running_version, mode.value());
  if (!status) return status.take_error();

  if (auto cached = set_manifest_cache(state, token.value()); !cached) return cached.take_error();
  return to_json(status.value());
}

CommandResult check_for_updates(CommandContext&, const UpdateContext& context) {
  auto status = check_for_updates_job(context);
  if (!status) return CommandResult::fail(status.error());
  return CommandResult::ok_ordered(status.value());
}

}  // namespace zarvo::updates
