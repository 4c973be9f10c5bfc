// Reading records from JSON strictly (the mail subsystem's and the share settings'): stored files
// and page arguments alike.
//
// A record is a JSON object whose unknown keys are ignored, or an array of its member values in
// declared order. Every refusal throws RecordError with a message that names the key or the record.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "src/lib/quoted_value.h"

namespace zarvo {

using Json = nlohmann::json;

struct RecordError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Parses JSON text, refusing any object that holds the same key twice. A text that cannot be read
// throws with the reader's own sentence: where it stopped (line and column) and why, quoting at most
// the first 60 characters of the token it read last.
Json parse_json_strict(std::string_view text);

// One element of a stored list, as read.
struct ListEntry {
  Json value;              // as built (of a key given twice, the last value)
  std::size_t begin = 0;   // where the element's own text lies in the list's text: [begin, end)
  std::size_t end = 0;
  bool repeated_key = false;  // an object in the element holds one key twice: it cannot be read
};

// Reads a stored list: JSON text whose top level is an array, handing each element to `entry` as
// soon as it is read, so that a long list is never held twice. A text that cannot be parsed, or is
// not an array, throws as parse_json_strict does (elements already handed over stay with the
// caller).
void for_each_json_entry(std::string_view text, const std::function<void(ListEntry&&)>& entry);

struct FieldSpec {
  const char* name;
  bool required;
};

// The member values of one record, in declared order; null pointer for an absent member.
// `min_array_len` is the shortest accepted array form.
std::vector<const Json*> record_fields(const Json& value, const char* record,
                                       std::initializer_list<FieldSpec> fields, std::size_t min_array_len);

std::string read_string(const Json& v);
bool read_bool(const Json& v);
std::uint16_t read_u16(const Json& v);
std::uint64_t read_u64(const Json& v);
std::vector<std::string> read_string_list(const Json& v);
// Text or null.
std::optional<std::string> read_opt_string(const Json* v);

}  // namespace zarvo
