#include "lib/command.h"

#include <limits>

namespace zarvo {

CommandResult CommandResult::ok(Json value) {
  CommandResult r;
  r.kind = Kind::Json;
  r.json = std::move(value);
  return r;
}

CommandResult CommandResult::ok_ordered(const OrderedJson& value) {
  CommandResult r;
  r.kind = Kind::Json;
  r.json_text = value.dump();
  return r;
}

CommandResult CommandResult::raw(Bytes bytes) {
  CommandResult r;
  r.kind = Kind::Bytes;
  r.bytes = std::move(bytes);
  return r;
}

CommandResult CommandResult::json_bytes(Bytes bytes) {
  CommandResult r;
  r.kind = Kind::JsonBytes;
  r.bytes = std::move(bytes);
  return r;
}

CommandResult CommandResult::fail(std::string message) {
  CommandResult r;
  r.kind = Kind::Error;
  r.error = std::move(message);
  return r;
}

std::string CommandResult::json_dump() const {
  if (!json_text.empty()) return json_text;
  return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

namespace {

const char* type_name(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return "a boolean";
    case Json::value_t::string: return "a string";
    case Json::value_t::array: return "a sequence";
    case Json::value_t::object: return "a map";
    case Json::value_t::number_float: return "a floating point number";
    default: return "an integer";
  }
}

std::string invalid_type(const Json& v, const char* expected) {
  std::string got = type_name(v);
  if (v.is_string()) got = "string \"" + v.get<std::string>() + "\"";
  else if (v.is_number_integer() || v.is_number_unsigned()) got = "integer `" + v.dump() + "`";
  return "invalid type: " + got + ", expected " + expected;
}

// A non-negative integer of the JSON value (signed or unsigned storage), or nullopt for a negative
// one; throws for a value that is not an integer.
std::optional<std::uint64_t> non_negative(const Json& v, const char* expected) {
  if (v.is_number_unsigned()) return v.get<std::uint64_t>();
  if (v.is_number_integer()) {
    auto n = v.get<std::int64_t>();
    if (n < 0) return std::nullopt;
    return static_cast<std::uint64_t>(n);
  }
  throw std::invalid_argument(invalid_type(v, expected));
}

std::uint32_t to_u32(const Json& v) {
  auto n = non_negative(v, "u32");
  if (!n || *n > std::numeric_limits<std::uint32_t>::max())
    throw std::invalid_argument("invalid value: integer `" + v.dump() + "`, expected u32");
  return static_cast<std::uint32_t>(*n);
}

}  // namespace

Bytes json_to_bytes(const Json& v, std::vector<Bytes>& blobs) {
  if (v.is_object()) {
    auto it = v.find("$zarvoBytes");
    if (it != v.end() && it->is_number_integer() && v.size() == 1) {
      auto index = non_negative(*it, "a part number");
      if (index && *index < blobs.size()) return std::move(blobs[*index]);
      throw std::invalid_argument("invalid value: binary part " + it->dump() + " is missing");
    }
  }
  if (!v.is_array()) throw std::invalid_argument(invalid_type(v, "a sequence"));
  Bytes out;
  out.reserve(v.size());
  for (const Json& e : v) {
    auto n = non_negative(e, "u8");
    if (!n || *n > 255) throw std::invalid_argument("invalid value: integer `" + e.dump() + "`, expected u8");
    out.push_back(static_cast<std::uint8_t>(*n));
  }
  return out;
}

const Json* Args::find(const std::string& key) {
  if (!call_.args)
    throw ArgError(key, "command " + call_.name + " expected a value for key " + key +
                            " but the IPC call used a bytes payload");
  if (!call_.args->is_object()) return nullptr;
  auto it = call_.args->find(key);
  if (it == call_.args->end()) return nullptr;
  return &*it;
}

#define ZARVO_REQUIRED(key)                                                        \
  const Json* v = find(key);                                                       \
  if (!v) throw ArgError(key, "command " + call_.name + " missing required key " + key)

#define ZARVO_OPTIONAL(key)          \
  const Json* v = find(key);         \
  if (!v || v->is_null()) return std::nullopt

namespace {
template <typename F>
auto read_as(const std::string& key, F&& f) {
  try {
    return f();
  } catch (const std::invalid_argument& e) {
    throw ArgError(key, e.what());
  }
}
}  // namespace

std::string Args::text(const std::string& key) {
  ZARVO_REQUIRED(key);
  if (!v->is_string()) throw ArgError(key, invalid_type(*v, "a string"));
  return v->get<std::string>();
}
std::optional<std::string> Args::opt_text(const std::string& key) {
  ZARVO_OPTIONAL(key);
  if (!v->is_string()) throw ArgError(key, invalid_type(*v, "a string"));
  return v->get<std::string>();
}
bool Args::boolean(const std::string& key) {
  ZARVO_REQUIRED(key);
  if (!v->is_boolean()) throw ArgError(key, invalid_type(*v, "a boolean"));
  return v->get<bool>();
}
std::optional<bool> Args::opt_boolean(const std::string& key) {
  ZARVO_OPTIONAL(key);
  if (!v->is_boolean()) throw ArgError(key, invalid_type(*v, "a boolean"));
  return v->get<bool>();
}
std::uint32_t Args::number(const std::string& key) {
  ZARVO_REQUIRED(key);
  return read_as(key, [&] { return to_u32(*v); });
}
std::optional<std::uint32_t> Args::opt_number(const std::string& key) {
  ZARVO_OPTIONAL(key);
  return read_as(key, [&] { return std::optional<std::uint32_t>(to_u32(*v)); });
}
Bytes Args::bytes(const std::string& key) {
  ZARVO_REQUIRED(key);
  return read_as(key, [&] { return json_to_bytes(*v, call_.blobs); });
}
std::optional<Bytes> Args::opt_bytes(const std::string& key) {
  ZARVO_OPTIONAL(key);
  return read_as(key, [&] { return std::optional<Bytes>(json_to_bytes(*v, call_.blobs)); });
}
std::vector<std::string> Args::text_list(const std::string& key) {
  ZARVO_REQUIRED(key);
  if (!v->is_array()) throw ArgError(key, invalid_type(*v, "a sequence"));
  std::vector<std::string> out;
  for (const Json& e : *v) {
    if (!e.is_string()) throw ArgError(key, invalid_type(e, "a string"));
    out.push_back(e.get<std::string>());
  }
  return out;
}
std::optional<std::vector<std::string>> Args::opt_text_list(const std::string& key) {
  {
    ZARVO_OPTIONAL(key);
  }
  return text_list(key);
}
const Json& Args::value(const std::string& key) {
  ZARVO_REQUIRED(key);
  return *v;
}
const Json* Args::opt_value(const std::string& key) {
  const Json* v = find(key);
  if (!v || v->is_null()) return nullptr;
  return v;
}
Bytes Args::bytes_of(const Json& v, const std::string& key) {
  return read_as(key, [&] { return json_to_bytes(v, call_.blobs); });
}

}  // namespace zarvo
