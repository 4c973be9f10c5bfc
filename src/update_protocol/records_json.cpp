/*
 * Converts the update records to and from ordered JSON, and the two update enums to and from fixed
 * texts. A reader first checks the kind of the value, then copies members through typed field
 * readers; nested records go through their own readers, and the first failure ends the whole read.
 * read_manifest_text puts the strict parse in front, because a parsed object no longer shows that
 * a member was given twice. The writers rely on OrderedJson keeping insertion order, so the order
 * of their assignments decides the bytes write_manifest produces.
 */
#include "src/update_protocol/records.h"

#include <initializer_list>

namespace zarvo::update {

namespace {

Error bad(std::string what) { return Error{std::move(what)}; }

// Looks a required member up; nullptr when it is absent.
const OrderedJson* member(const OrderedJson& object, const char* name) {
  // Uses find because operator[] on a const object requires the key to exist. The pointer refers
  // into `object`, so it is usable only while that object lives unchanged.
  auto it = object.find(name);
  return it == object.end() ? nullptr : &*it;
}

// Refuses members outside the record's own list.
bool only_members(const OrderedJson& object, std::initializer_list<const char*> names) {
  // An empty object passes this test, so absent members have to be caught separately by take or
  // member.
  for (auto it = object.begin(); it != object.end(); ++it) {
    bool known = false;
    for (const char* name : names) {
      if (it.key() == name) {
        known = true;
        break;
      }
    }
    if (!known) return false;
  }
  return true;
}

// Reads one required member through a typed reader such as json_string. False covers both an
// absent member and a refused value, and `out` is written only on success. A JSON null counts as
// present and then fails in the field reader.
template <class T, class Reader>
bool take(const OrderedJson& object, const char* name, Reader reader, T& out) {
  const OrderedJson* value = member(object, name);
  if (value == nullptr) return false;
  auto read = reader(*value);
  if (!read) return false;
  out = std::move(*read);
  return true;
}

}  // namespace

Result<FileHash> read_file_hash(const OrderedJson& value) {
  // Has to come before only_members, whose key() call throws on an iterator over a non-empty
  // array.
  if (!value.is_object()) return bad("FileHash is not an object");
  if (!only_members(value, {"path", "bytes", "sha256"})) return bad("FileHash has an unknown member");
  FileHash out;
  // Only presence and type are checked: an empty path or a sha256 of the wrong length still passes
  // this reader.
  if (!take(value, "path", json_string, out.path) || !take(value, "bytes", json_u64, out.bytes) ||
      !take(value, "sha256", json_string, out.sha256)) {
    return bad("FileHash member missing or of the wrong type");
  }
  return out;
}

Result<Package> read_package(const OrderedJson& value) {
  if (!value.is_object()) return bad("Package is not an object");
  if (!only_members(value, {"url", "sha256", "bytes"})) return bad("Package has an unknown member");
  Package out;
  if (!take(value, "url", json_string, out.url) || !take(value, "sha256", json_string, out.sha256) ||
      !take(value, "bytes", json_u64, out.bytes)) {
    return bad("Package member missing or of the wrong type");
  }
  return out;
}

Result<FullBase> read_full_base(const OrderedJson& value) {
  if (!value.is_object()) return bad("FullBase is not an object");
  if (!only_members(value, {"version", "package"})) return bad("FullBase has an unknown member");
  FullBase out;
  if (!take(value, "version", json_string, out.version)) return bad("FullBase version");
  const OrderedJson* package = member(value, "package");
  if (package == nullptr) return bad("FullBase package missing");
  // Called directly rather than through take, so that the description of the inner failure is
  // passed up instead of a plain false.
  auto read = read_package(*package);
  if (!read) return read.take_error();
  out.package = std::move(read).value();
  return out;
}

Result<std::vector<FileHash>> read_file_hash_list(const OrderedJson& value) {
  if (!value.is_array()) return bad("file list is not an array");
  std::vector<FileHash> out;
  out.reserve(value.size());
  // Keeps the array order and does not look for repeated paths. An empty array gives an empty
  // list, while one bad element refuses the whole list.
  for (const auto& element : value) {
    auto read = read_file_hash(element);
    if (!read) return read.take_error();
    out.push_back(std::move(read).value());
  }
  return out;
}

Result<Delivery> read_delivery(const OrderedJson& value) {
  if (!value.is_object()) return bad("Delivery is not an object");
  if (!only_members(value, {"baseVersion", "baseId", "baseFiles", "baseFull", "patch"})) {
    return bad("Delivery has an unknown member");
  }
  Delivery out;
  if (!take(value, "baseVersion", json_string, out.baseVersion) ||
      !take(value, "baseId", json_string, out.baseId)) {
    return bad("Delivery member missing or of the wrong type");
  }
  const OrderedJson* files = member(value, "baseFiles");
  const OrderedJson* full = member(value, "baseFull");
  const OrderedJson* patch = member(value, "patch");
  // All three lookups are tested before any nested read, so the pointers can be dereferenced
  // freely below.
  if (files == nullptr || full == nullptr || patch == nullptr) return bad("Delivery member missing");
  auto read_files = read_file_hash_list(*files);
  if (!read_files) return read_files.take_error();
  out.baseFiles = std::move(read_files).value();
  auto read_full = read_full_base(*full);
  if (!read_full) return read_full.take_error();
  out.baseFull = std::move(read_full).value();
  auto read_patch = read_package(*patch);
  if (!read_patch) return read_patch.take_error();
  out.patch = std::move(read_patch).value();
  return out;
}

Result<Manifest> read_manifest(const OrderedJson& value) {
  // There is no only_members call here, so an extra member does not stop the read. Manifest has no
  // field for it, so it is lost if the record is written again.
  if (!value.is_object()) return bad("Manifest is not an object");
  Manifest out;
  // json_u32 refuses 4294967296 but lets a schemaVersion of 2 through; verify_manifest is what
  // demands 1.
  if (!take(value, "schemaVersion", json_u32, out.schemaVersion) || !take(value, "iss", json_string, out.iss) ||
      !take(value, "aud", json_string, out.aud) ||
      !take(value, "environment", json_string, out.environment) ||
      !take(value, "channel", json_string, out.channel) || !take(value, "product", json_string, out.product) ||
      !take(value, "platform", json_string, out.platform) || !take(value, "sequence", json_u64, out.sequence) ||
      !take(value, "version", json_string, out.version) || !take(value, "notes", json_string, out.notes) ||
      !take(value, "iat", json_u64, out.iat) || !take(value, "exp", json_u64, out.exp)) {
    return bad("Manifest member missing or of the wrong type");
  }
  const OrderedJson* package = member(value, "package");
  if (package == nullptr) return bad("Manifest package missing");
  auto read_pkg = read_package(*package);
  if (!read_pkg) return read_pkg.take_error();
  out.package = std::move(read_pkg).value();
  const OrderedJson* delivery = member(value, "delivery");
  // An absent delivery and an explicit null both leave the optional empty, meaning no patch route.
  // A delivery that is present but malformed fails the whole manifest rather than being dropped.
  if (delivery != nullptr && !delivery->is_null()) {
    auto read_del = read_delivery(*delivery);
    if (!read_del) return read_del.take_error();
    out.delivery = std::move(read_del).value();
  }
  return out;
}

Result<Manifest> read_manifest_text(std::string_view json_text) {
  auto parsed = parse_json_strict(json_text);
  if (!parsed) return bad("not JSON, or a member given twice");
  return read_manifest(*parsed);
}

OrderedJson to_json(const FileHash& value) {
  OrderedJson out = OrderedJson::object();
  out["path"] = value.path;
  out["bytes"] = value.bytes;
  out["sha256"] = value.sha256;
  return out;
}

OrderedJson to_json(const Package& value) {
  OrderedJson out = OrderedJson::object();
  // Here sha256 comes before bytes, the reverse of FileHash. Aligning the two would change the
  // written text and any digest taken of it.
  out["url"] = value.url;
  out["sha256"] = value.sha256;
  out["bytes"] = value.bytes;
  return out;
}

OrderedJson to_json(const FullBase& value) {
  OrderedJson out = OrderedJson::object();
  out["version"] = value.version;
  out["package"] = to_json(value.package);
  return out;
}

OrderedJson to_json(const std::vector<FileHash>& value) {
  // Starting from array() makes an empty list come out as []; a default value would be written as
  // null, which read_file_hash_list refuses.
  OrderedJson out = OrderedJson::array();
  for (const auto& entry : value) out.push_back(to_json(entry));
  return out;
}

OrderedJson to_json(const Delivery& value) {
  OrderedJson out = OrderedJson::object();
  out["baseVersion"] = value.baseVersion;
  out["baseId"] = value.baseId;
  out["baseFiles"] = to_json(value.baseFiles);
  out["baseFull"] = to_json(value.baseFull);
  out["patch"] = to_json(value.patch);
  return out;
}

OrderedJson to_json(const Manifest& value) {
  OrderedJson out = OrderedJson::object();
  out["schemaVersion"] = value.schemaVersion;
  out["iss"] = value.iss;
  out["aud"] = value.aud;
  out["environment"] = value.environment;
  out["channel"] = value.channel;
  out["product"] = value.product;
  out["platform"] = value.platform;
  out["sequence"] = value.sequence;
  out["version"] = value.version;
  out["notes"] = value.notes;
  out["package"] = to_json(value.package);
  out["iat"] = value.iat;
  out["exp"] = value.exp;
  // A manifest read with "delivery": null is written without the member, so both input forms give
  // the same text.
  if (value.delivery) out["delivery"] = to_json(*value.delivery);
  return out;
}

std::string write_manifest(const Manifest& manifest) { return write_json_compact(to_json(manifest)); }

std::string_view update_mode_text(UpdateMode mode) {
  switch (mode) {
    case UpdateMode::FullUpdate:
      return "fullUpdate";
    case UpdateMode::Patch:
      return "patch";
    case UpdateMode::FullThenPatch:
      return "fullThenPatch";
  }
  // Reached only for a value outside the enumerators.
  return "fullUpdate";
}

// Matches exactly, so "Patch" gives nullopt. The texts must stay in step with update_mode_text for
// a value to survive a round trip.
std::optional<UpdateMode> parse_update_mode(std::string_view text) {
  if (text == "fullUpdate") return UpdateMode::FullUpdate;
  if (text == "patch") return UpdateMode::Patch;
  if (text == "fullThenPatch") return UpdateMode::FullThenPatch;
  return std::nullopt;
}

std::string_view update_phase_text(UpdatePhase phase) {
  switch (phase) {
    case UpdatePhase::Base:
      return "base";
    case UpdatePhase::Patch:
      return "patch";
    case UpdatePhase::Full:
      return "full";
  }
  return "full";
}

// "patch" is also a mode text, so the text alone does not tell a phase from a mode.
std::optional<UpdatePhase> parse_update_phase(std::string_view text) {
  if (text == "base") return UpdatePhase::Base;
  if (text == "patch") return UpdatePhase::Patch;
  if (text == "full") return UpdatePhase::Full;
  return std::nullopt;
}

}  // namespace zarvo::update
