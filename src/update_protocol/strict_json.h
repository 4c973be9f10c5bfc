// JSON reading for signed and stored records: a member given twice in any object is refused
// (nlohmann's own parser would silently keep the last one), and typed field readers that accept
// only what the records allow.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace zarvo::update {

using OrderedJson = nlohmann::ordered_json;

// Parses one JSON text; nullopt for anything that is not JSON, has trailing content or holds an
// object with a member name that occurs twice.
std::optional<OrderedJson> parse_json_strict(std::string_view text);

// Field readers for record objects. Each returns nullopt when the value has another type.
// Numbers must be non-negative integers written without fraction or exponent that fit the type.
std::optional<std::uint64_t> json_u64(const OrderedJson& value);
std::optional<std::uint32_t> json_u32(const OrderedJson& value);
std::optional<std::string> json_string(const OrderedJson& value);
std::optional<bool> json_bool(const OrderedJson& value);

// Writes a value as compact JSON (no white space; the quotation mark, backslash and control
// characters escaped, b f n r t in short form, other controls as \u00xx in lower case; the solidus
// and non-ASCII characters as they are). Stored digests depend on these bytes.
std::string write_json_compact(const OrderedJson& value);

}  // namespace zarvo::update
