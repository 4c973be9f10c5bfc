/*
 * Stores, reads and deletes the protected record of an update that was handed over. Writing goes
 * from Pending to compact JSON, then through protect_user_data to replace_record; reading runs the
 * same way back and ends in parse_pending, which checks the shape of the record but does not
 * verify the token.
 */
#include "src/updates/pending_update.h"

#include <sys/stat.h>
#include <unistd.h>

#include "src/lib/file_io.h"
#include "src/lib/storage.h"
#include "src/update_protocol/strict_json.h"
#include "src/update_protocol/text_codec.h"
#include "src/updates/durable_record.h"
#include "src/updates/update_codes.h"

namespace zarvo::updates {

namespace fs = std::filesystem;
using update::Error;

namespace {

update::Result<Pending> parse_pending(std::string_view text) {
  auto parsed = update::parse_json_strict(text);
  if (!parsed || !parsed->is_object()) return Error{codes::kManifestInvalid};
  Pending pending;
  auto token = parsed->find("token");
  auto phase = parsed->find("phase");
  if (token == parsed->end() || phase == parsed->end()) return Error{codes::kManifestInvalid};
  auto token_text = update::json_string(*token);
  auto phase_text = update::json_string(*phase);
  if (!token_text || !phase_text) return Error{codes::kManifestInvalid};
  auto phase_value = update::parse_update_phase(*phase_text);
  if (!phase_value) return Error{codes::kManifestInvalid};
  pending.token = std::move(*token_text);
  pending.phase = *phase_value;
  // A missing member and a null both mean no follow-up patch; write_pending_update writes the
  // null. Any other value that is not a text refuses the whole record.
  if (auto follow = parsed->find("followPatch"); follow != parsed->end() && !follow->is_null()) {
    auto follow_text = update::json_string(*follow);
    if (!follow_text) return Error{codes::kManifestInvalid};
    pending.follow_patch = std::move(*follow_text);
  }
  return pending;
}

}  // namespace

update::Result<Pending> read_pending_update(const fs::path& updates) {
  const fs::path path = updates / kPendingFile;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return Error{codes::kUpdateStorageError};
  if (static_cast<std::uint64_t>(st.st_size) > kMaxPendingBytes) return Error{codes::kManifestInvalid};
  // The limit is passed again because the file can grow between the size lookup and this read;
  // over_limit then reports it.
  FileRead read = read_regular_file(path.string(), kMaxPendingBytes);
  if (read.error != 0) return Error{codes::kUpdateStorageError};
  if (read.over_limit) return Error{codes::kManifestInvalid};
  std::vector<std::uint8_t> plain;
  try {
    plain = unprotect_user_data(read.bytes);
  } catch (const StorageError& e) {
    // The exception's text serves as the error code, so the storage code reaches the caller
    // unchanged.
    return Error{e.what()};
  }
  return parse_pending(std::string_view(reinterpret_cast<const char*>(plain.data()), plain.size()));
}

update::Status write_pending_update(const fs::path& updates, const Pending& pending) {
  // JSON text has to be UTF-8, but a file path may hold any bytes, so both texts are checked
  // before the record is built.
  if (!update::is_valid_utf8(pending.token) || (pending.follow_patch && !update::is_valid_utf8(*pending.follow_patch))) {
    return Error{codes::kUpdateStorageError};
  }
  update::OrderedJson record = update::OrderedJson::object();
  record["token"] = pending.token;
  record["phase"] = std::string(update::update_phase_text(pending.phase));
  record["followPatch"] = pending.follow_patch ? update::OrderedJson(*pending.follow_patch) : update::OrderedJson();
  const std::string text = update::write_json_compact(record);
  std::vector<std::uint8_t> protected_bytes;
  try {
    protected_bytes = protect_user_data(std::vector<std::uint8_t>(text.begin(), text.end()));
  } catch (const StorageError& e) {
    return Error{e.what()};
  }
  // Until the rename inside replace_record, an earlier record stays intact, so a failed write does
  // not damage it.
  return replace_record(updates, kPendingTemp, kPendingFile, protected_bytes);
}

// A record that is already gone is fine, so callers may use this without checking first.
void remove_pending_update(const fs::path& updates) { ::unlink((updates / kPendingFile).c_str()); }

}  // namespace zarvo::updates
