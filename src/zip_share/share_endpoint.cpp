/*
 * Keeps the share settings and the pending upload key in two protected files in the app data
 * folder. Saving turns the value into text, protects it and replaces the file; loading reads the
 * file under a size cap, unprotects it and checks the text. Storage errors become ShareError,
 * except while a pending key is being read, where they count as no key. Byte buffers with plain
 * text are zeroed once they have been copied or protected.
 */
#include "src/zip_share/share_endpoint.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "src/lib/file_io.h"
#include "src/lib/storage.h"
#include "src/lib/strict_json.h"
#include "src/zip_share/share_error.h"
#include "src/zip_share/upload_key.h"

namespace zarvo::share {

namespace {

std::filesystem::path data_file(const char* name) {
  try {
    return app_data_file(name);
  } catch (const StorageError& e) {
    throw ShareError(e.what());
  }
}

// No stored file the program writes comes near this: the settings are written only after the
// client library has reached their address, which it refuses beyond 8,000,000 characters, and the
// pending key is 64 characters.
constexpr std::uint64_t kMaxStoredBytes = 16 << 20;

// The whole stored file, or nullopt when it does not exist. Any other failure, and a file larger
// than any the program writes, throws ShareError(kSettingsUnreadable).
std::optional<Bytes> read_stored_file(const std::filesystem::path& path) {
  FileRead read = read_regular_file(path.native(), kMaxStoredBytes);
  // A missing file is a normal state, so ENOENT has to be sorted out before the general error
  // test, which throws.
  if (read.error == ENOENT) return std::nullopt;
  if (read.error || read.over_limit) throw ShareError(kSettingsUnreadable);
  return std::move(read.bytes);
}

Bytes unprotect(const Bytes& blob) {
  try {
    return unprotect_user_data(blob);
  } catch (const StorageError& e) {
    throw ShareError(e.what());
  }
}

void write_protected(const char* name, const std::string& plain) {
  const std::filesystem::path path = data_file(name);
  Bytes bytes(plain.begin(), plain.end());
  try {
    const Bytes blob = protect_user_data(bytes);
    // The plain bytes are cleared here and again in the handler, because protect_user_data can
    // throw before this line is reached.
    std::fill(bytes.begin(), bytes.end(), 0);
    write_file_atomic(path, blob);
  } catch (const StorageError& e) {
    std::fill(bytes.begin(), bytes.end(), 0);
    throw ShareError(e.what());
  }
}

Endpoint endpoint_from_json(const std::string& text) {
  const Json value = parse_json_strict(text);
  // "pdf" is optional: when the stored record lacks it, f[2] is null and e.pdf keeps its default
  // of false.
  const auto f = record_fields(value, "Endpoint", {{"url", true}, {"key", true}, {"pdf", false}}, 2);
  Endpoint e;
  e.url = read_string(*f[0]);
  e.key = read_string(*f[1]);
  if (f[2]) e.pdf = read_bool(*f[2]);
  return e;
}

}  // namespace

// The declared destructor leaves the struct without an implicit move, so std::move copies the key
// too, and each copy wipes its own.
Endpoint::~Endpoint() { wipe_secret(key); }

std::optional<Endpoint> load_share_endpoint() {
  const std::filesystem::path path = data_file(kEndpointFile);
  const std::optional<Bytes> blob = read_stored_file(path);
  if (!blob) return std::nullopt;
  // This stays outside the try block, so a failure to unprotect keeps its own text instead of
  // becoming kSettingsUnreadable.
  Bytes plain = unprotect(*blob);
  std::string text(plain.begin(), plain.end());
  std::fill(plain.begin(), plain.end(), 0);
  try {
    Endpoint e = endpoint_from_json(text);
    wipe_secret(text);
    return e;
  } catch (const std::exception&) {
    wipe_secret(text);
    throw ShareError(kSettingsUnreadable);
  }
}

void save_share_endpoint(const Endpoint& endpoint) {
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  json["url"] = endpoint.url;
  json["key"] = endpoint.key;
  json["pdf"] = endpoint.pdf;
  std::string text;
  try {
    // dump() throws when a string is not valid UTF-8; nothing has been written at that point, so
    // the old file stays.
    text = json.dump();
  } catch (const nlohmann::json::exception& e) {
    throw ShareError(e.what());
  }
  write_protected(kEndpointFile, text);
  wipe_secret(text);
}

// Expects `url` in the normalised form the settings hold, since a mere trailing slash makes it
// another address and the key is then withheld.
std::optional<Endpoint> stored_key_for_url(std::optional<Endpoint> endpoint, const std::string& url) {
  if (endpoint && endpoint->url == url) return endpoint;
  return std::nullopt;
}

void save_pending_key(const std::string& key) { write_protected(kPendingKeyFile, key); }

std::optional<std::string> load_pending_key() {
  // Resolved outside the try block, so this failure alone reaches the caller.
  const std::filesystem::path path = data_file(kPendingKeyFile);
  try {
    const std::optional<Bytes> blob = read_stored_file(path);
    if (!blob) return std::nullopt;
    Bytes plain = unprotect_user_data(*blob);
    std::string key(plain.begin(), plain.end());
    std::fill(plain.begin(), plain.end(), 0);
    if (!is_valid_utf8(key)) {
      wipe_secret(key);
      return std::nullopt;
    }
    return key;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

void remove_pending_key() {
  const std::filesystem::path path = data_file(kPendingKeyFile);
  ::unlink(path.c_str());
}

}  // namespace zarvo::share
