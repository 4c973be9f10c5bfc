// The records of the signed update manifest and their JSON forms, shared by zarvo-pdf and
// zarvo-patch. Fields are declared in their serialised order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/update_protocol/result.h"
#include "src/update_protocol/strict_json.h"

namespace zarvo::update {

// One expected file: a record path relative to the installation, its exact size and SHA-256.
struct FileHash {
  std::string path;
  std::uint64_t bytes = 0;
  std::string sha256;
  bool operator==(const FileHash&) const = default;
};

// One downloadable update executable.
struct Package {
  std::string url;
  std::string sha256;
  std::uint64_t bytes = 0;
  bool operator==(const Package&) const = default;
};

// The full installer of the base version.
struct FullBase {
  std::string version;
  Package package;
  bool operator==(const FullBase&) const = default;
};

// The patch route from one base version to the manifest's version.
struct Delivery {
  std::string baseVersion;
  std::string baseId;
  std::vector<FileHash> baseFiles;
  FullBase baseFull;
  Package patch;
  bool operator==(const Delivery&) const = default;
};

// The claims of a manifest token.
struct Manifest {
  std::uint32_t schemaVersion = 0;
  std::string iss;
  std::string aud;
  std::string environment;
  std::string channel;
  std::string product;
  std::string platform;
  std::uint64_t sequence = 0;
  std::string version;
  std::string notes;
  Package package;
  std::uint64_t iat = 0;
  std::uint64_t exp = 0;
  std::optional<Delivery> delivery;
  bool operator==(const Manifest&) const = default;
};

// The route by which an update is installed.
enum class UpdateMode { FullUpdate, Patch, FullThenPatch };
// Which installer a pending update is running.
enum class UpdatePhase { Base, Patch, Full };

// Readers. A failure carries a short internal description that never leaves the protocol code:
// callers turn it into their own error code. `Manifest` skips members it does not know; the other
// records refuse them. Duplicate members are refused by parse_json_strict before these run.
Result<FileHash> read_file_hash(const OrderedJson& value);
Result<Package> read_package(const OrderedJson& value);
Result<FullBase> read_full_base(const OrderedJson& value);
Result<Delivery> read_delivery(const OrderedJson& value);
Result<Manifest> read_manifest(const OrderedJson& value);
Result<std::vector<FileHash>> read_file_hash_list(const OrderedJson& value);
// Parses the text strictly (duplicates refused) and reads it as a `Manifest`.
Result<Manifest> read_manifest_text(std::string_view json_text);

// Writers: members in the serialised order; `delivery` left out when there is none.
OrderedJson to_json(const FileHash& value);
OrderedJson to_json(const Package& value);
OrderedJson to_json(const FullBase& value);
OrderedJson to_json(const Delivery& value);
OrderedJson to_json(const Manifest& value);
OrderedJson to_json(const std::vector<FileHash>& value);

// The compact text of a manifest. The anti-rollback store keeps its SHA-256, so these bytes must
// stay the same from one version of the program to the next.
std::string write_manifest(const Manifest& manifest);

std::string_view update_mode_text(UpdateMode mode);
std::optional<UpdateMode> parse_update_mode(std::string_view text);
std::string_view update_phase_text(UpdatePhase phase);
std::optional<UpdatePhase> parse_update_phase(std::string_view text);

}  // namespace zarvo::update
