/*
 * Guards against going back to an earlier release by remembering the sequence and claims digest of
 * the last accepted manifest. A check reads the protected record from the updates folder, compares
 * it with the new claims, then protects and replaces it, all under one lock in the context's
 * state. Storage exceptions are turned into returned errors.
 */
#include "src/updates/update_store.h"

#include <sys/stat.h>

#include <system_error>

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

// The protected record is a few dozen bytes; anything far larger is not a record of ours.
constexpr std::uint64_t kMaxSequenceFile = 1 << 20;

struct SequenceRecord {
  std::uint64_t sequence = 0;
  std::string digest;
};

update::Result<SequenceRecord> read_sequence_record(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return SequenceRecord{};
  FileRead read = read_regular_file(path.string(), kMaxSequenceFile);
  if (read.error != 0 || read.over_limit) return Error{codes::kUpdateStorageError};
  std::vector<std::uint8_t> plain;
  try {
    plain = unprotect_user_data(read.bytes);
  } catch (const StorageError& e) {
    return Error{e.what()};
  }
  auto parsed = update::parse_json_strict(std::string_view(reinterpret_cast<const char*>(plain.data()), plain.size()));
  // Exactly two elements, sequence then digest, as check_update_sequence writes them. Anything
  // else is an error, not an empty record, which would let a low sequence through.
  if (!parsed || !parsed->is_array() || parsed->size() != 2) return Error{codes::kUpdateStorageError};
  auto sequence = update::json_u64((*parsed)[0]);
  auto digest = update::json_string((*parsed)[1]);
  if (!sequence || !digest) return Error{codes::kUpdateStorageError};
  return SequenceRecord{*sequence, *digest};
}

}  // namespace

update::Result<fs::path> updates_dir(const UpdateContext& context) {
  auto data = context.data_dir ? context.data_dir() : std::nullopt;
  if (!data) return Error{codes::kUpdateStorageError};
  const fs::path folder = *data / "updates";
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return Error{codes::kUpdateStorageError};
  return folder;
}

update::Status check_update_sequence(const UpdateContext& context, const fs::path& updates,
                                     const update::Manifest& claims) {
  // Held until the function returns, so that reading, comparing and rewriting are one step;
  // otherwise two callers could pass against the same stored number and the lower one be written
  // last.
  PoisonableMutex::Guard guard;
  if (!context.state->sequence_lock.take(guard)) return Error{codes::kBusy};

  auto stored = read_sequence_record(updates / kSequenceFile);
  if (!stored) return stored.take_error();
  const std::string written = update::write_manifest(claims);
  const std::string digest =
      update::sha256_hex({reinterpret_cast<const std::uint8_t*>(written.data()), written.size()});
  // With 7 stored, 8 passes with any claims, 7 passes only with the same digest, so one manifest
  // can be checked repeatedly, and 6 is refused.
  const bool accepted = claims.sequence > stored->sequence ||
                        (claims.sequence == stored->sequence && digest == stored->digest);
  if (!accepted) return Error{codes::kRollbackRejected};

  // The digest is hex, so it needs no JSON escaping.
  const std::string record = "[" + std::to_string(claims.sequence) + ",\"" + digest + "\"]";
  std::vector<std::uint8_t> protected_bytes;
  try {
    protected_bytes = protect_user_data(std::vector<std::uint8_t>(record.begin(), record.end()));
  } catch (const StorageError& e) {
    return Error{e.what()};
  }
  return replace_record(updates, kSequenceTemp, kSequenceFile, protected_bytes);
}

}  // namespace zarvo::updates
