/*
 * Builds the results that commands return and reads the arguments they receive. An argument is
 * looked up by key, checked for its JSON type and converted; a fault is raised as ArgError with
 * the key, so the caller knows which argument was refused. Binary data comes either as an array of
 * numbers or as a marker object that points by index into the call's blobs or file parts. Blobs
 * are moved out when read, so each can be used once, and find_repeated_part detects calls that
 * refer to a part twice.
 */
#include "src/lib/command.h"

#include <algorithm>
#include <limits>

#include "src/lib/file_io.h"
#include "src/lib/quoted_value.h"

namespace zarvo {

CommandResult CommandResult::ok(Json value) {
  CommandResult r;
  r.kind = Kind::Json;
  r.json = std::move(value);
  return r;
}

// Serialises at once and keeps the text, so the value's key order does not depend on a conversion
// to Json.
CommandResult CommandResult::ok_ordered(const OrderedJson& value) {
  CommandResult r;
  r.kind = Kind::Json;
  r.json_text = value.dump();
  return r;
}

// The text is passed on unchecked, so it must already be complete JSON. It must not be empty
// either, because json_dump takes an empty text to mean that the json field holds the value.
CommandResult CommandResult::ok_text(std::string json_text) {
  CommandResult r;
  r.kind = Kind::Json;
  r.json_text = std::move(json_text);
  return r;
}

CommandResult CommandResult::raw(Bytes bytes) {
  CommandResult r;
  r.kind = Kind::Bytes;
  r.bytes = std::move(bytes);
  return r;
}

// Stores only the slice and does not read it; the prefix travels along for the message in case a
// later read fails.
CommandResult CommandResult::raw_file(FileSlice file, std::string read_failure_prefix) {
  CommandResult r;
  r.kind = Kind::Bytes;
  r.file = std::move(file);
  r.read_failure_prefix = std::move(read_failure_prefix);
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

// Prepared text wins over the json field. Bytes that are not valid UTF-8 are replaced in the
// output instead of making dump throw.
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

// Strings and integers are shown with their value, other types by name alone: the number 7 in
// place of a text gives "invalid type: integer `7`, expected a string".
std::string invalid_type(const Json& v, const char* expected) {
  std::string got = type_name(v);
  if (v.is_string()) got = "string " + quoted_text(v.get_ref<const std::string&>());
  else if (v.is_number_integer() || v.is_number_unsigned()) got = "integer `" + v.dump() + "`";
  return "invalid type: " + got + ", expected " + expected;
}

// A non-negative integer of the JSON value (signed or unsigned storage), or nullopt for a negative
// one; throws for a value that is not an integer.
std::optional<std::uint64_t> non_negative(const Json& v, const char* expected) {
  // Unsigned storage must be tested first, because is_number_integer is true for it as well and
  // values above the int64 range would not survive the signed branch.
  if (v.is_number_unsigned()) return v.get<std::uint64_t>();
  if (v.is_number_integer()) {
    auto n = v.get<std::int64_t>();
    // Negative numbers are returned as nullopt, not thrown, so that each caller can word its own
    // range message.
    if (n < 0) return std::nullopt;
    return static_cast<std::uint64_t>(n);
  }
  throw std::invalid_argument(invalid_type(v, expected));
}

std::uint32_t to_u32(const Json& v) {
  auto n = non_negative(v, "u32");
  // 4294967295 is the largest value accepted; 4294967296 and -1 both end here.
  if (!n || *n > std::numeric_limits<std::uint32_t>::max())
    throw std::invalid_argument("invalid value: integer `" + v.dump() + "`, expected u32");
  return static_cast<std::uint32_t>(*n);
}

}  // namespace

namespace {

// The part a marker object {"$zarvoBytes": N} or {"$zarvoFile": N} refers to: its marker and N.
struct PartRef {
  // Points to a string literal, so copies of a PartRef stay valid; compare it by content, not by
  // address.
  const char* marker;
  std::uint64_t index;
};

// An object with a second key, or with a marker whose value is not an integer, is no reference and
// gives nullopt. A negative index such as {"$zarvoBytes": -1} throws, since its form is right but
// no such part can exist.
std::optional<PartRef> part_ref(const Json& v) {
  if (!v.is_object() || v.size() != 1) return std::nullopt;
  for (const char* marker : {"$zarvoBytes", "$zarvoFile"}) {
    auto it = v.find(marker);
    if (it == v.end() || !it->is_number_integer()) continue;
    auto index = non_negative(*it, "a part number");
    if (!index) throw std::invalid_argument("invalid value: binary part " + it->dump() + " is missing");
    return PartRef{marker, *index};
  }
  return std::nullopt;
}

std::string missing_part(std::uint64_t index) {
  return "invalid value: binary part " + std::to_string(index) + " is missing";
}

// Every element must lie between 0 and 255: [37, 80] gives two bytes, while [256] refuses the
// whole array.
Bytes number_array_to_bytes(const Json& v) {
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

const FileSlice& file_part(const std::vector<FileSlice>& files, std::uint64_t index) {
  if (index >= files.size()) throw std::invalid_argument(missing_part(index));
  return files[index];
}

}  // namespace

// Turns a value into bytes in memory or a slice of a file, without reading the file.
ByteArg json_to_byte_arg(const Json& v, std::vector<Bytes>& blobs, const std::vector<FileSlice>& files) {
  ByteArg out;
  if (auto ref = part_ref(v)) {
    if (std::string(ref->marker) == "$zarvoFile") {
      out.file = file_part(files, ref->index);
    } else if (ref->index < blobs.size()) {
      // Moving avoids a copy of what may be a large block but leaves the blob without its content,
      // so a second reference to this index would not find the data.
      out.bytes = std::move(blobs[ref->index]);
    } else {
      throw std::invalid_argument(missing_part(ref->index));
    }
    return out;
  }
  out.bytes = number_array_to_bytes(v);
  return out;
}

// For callers that need the content in memory: a file part is read in full here, and a failed read
// is reported like a bad argument value.
Bytes json_to_bytes(const Json& v, std::vector<Bytes>& blobs, const std::vector<FileSlice>& files) {
  ByteArg arg = json_to_byte_arg(v, blobs, files);
  if (!arg.file) return std::move(arg.bytes);
  Bytes out;
  if (int err = read_slice(*arg.file, out))
    throw std::invalid_argument("invalid value: binary part could not be read: " + system_error_text(err));
  return out;
}

// Returns the argument holding the second reference. With "a" as {"$zarvoBytes": 0} and "b" as a
// list containing the same marker, "b" is refused. {"$zarvoFile": 0} would not clash, because
// marker and index together form the identity.
std::optional<RefusedArgument> find_repeated_part(const Json& args) {
  if (!args.is_object()) return std::nullopt;
  // Declared outside the loop so that repeats are found across arguments as well as within one.
  std::vector<std::pair<std::string, std::uint64_t>> seen;
  // Every value below each top-level argument, walked with a stack of its own (never by
  // recursion, however deep the value); markers that do not parse are left to the argument
  // readers.
  std::vector<const Json*> pending;
  for (auto it = args.begin(); it != args.end(); ++it) {
    pending.assign(1, &it.value());
    while (!pending.empty()) {
      // The reference is to the JSON value, not to the stack slot, so it survives the pop and the
      // pushes below.
      const Json& v = *pending.back();
      pending.pop_back();
      std::optional<PartRef> ref;
      try {
        ref = part_ref(v);
      } catch (const std::invalid_argument&) {
        continue;
      }
      if (ref) {
        std::pair<std::string, std::uint64_t> id{ref->marker, ref->index};
        if (std::find(seen.begin(), seen.end(), id) != seen.end())
          return RefusedArgument{it.key(), "invalid value: binary part " + std::to_string(ref->index) +
                                               " is referred to more than once"};
        seen.push_back(id);
        continue;
      }
      if (v.is_object() || v.is_array()) {
        // Pushed in reverse so that the values are visited in their order.
        const std::size_t from = pending.size();
        for (const Json& e : v) pending.push_back(&e);
        std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(from), pending.end());
      }
    }
  }
  return std::nullopt;
}

// A key that is absent and arguments that are not an object both give a null pointer; a call
// without JSON arguments throws. The pointer leads into the call's own arguments and is valid only
// as long as they are unchanged.
const Json* Args::find(const std::string& key) {
  if (!call_.args)
    throw ArgError(key, "command " + call_.name + " expected a value for key " + key +
                            " but the IPC call used a bytes payload");
  if (!call_.args->is_object()) return nullptr;
  auto it = call_.args->find(key);
  if (it == call_.args->end()) return nullptr;
  return &*it;
}

// Declares v in the surrounding scope, so it can appear once per scope. A JSON null counts as
// present and is left to the type check that follows.
#define ZARVO_REQUIRED(key)                                                        \
  const Json* v = find(key);                                                       \
  if (!v) throw ArgError(key, "command " + call_.name + " missing required key " + key)

// Returns from the enclosing function, which must therefore have an optional result. An absent key
// and a null are treated alike.
#define ZARVO_OPTIONAL(key)          \
  const Json* v = find(key);         \
  if (!v || v->is_null()) return std::nullopt

namespace {
// Gives errors from the converters, which do not know the key, the name of their argument. Other
// exceptions pass through unchanged.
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
  return read_as(key, [&] { return json_to_bytes(*v, call_.blobs, call_.file_parts); });
}
std::optional<Bytes> Args::opt_bytes(const std::string& key) {
  ZARVO_OPTIONAL(key);
  return read_as(key, [&] { return std::optional<Bytes>(json_to_bytes(*v, call_.blobs, call_.file_parts)); });
}
// Unlike bytes(), leaves a file part as a slice, so the command can process it without loading it
// whole.
ByteArg Args::byte_arg(const std::string& key) {
  ZARVO_REQUIRED(key);
  return read_as(key, [&] { return json_to_byte_arg(*v, call_.blobs, call_.file_parts); });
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
// The inner braces confine the macro's v; once the value is known to be present and not null,
// text_list looks it up again and checks it.
std::optional<std::vector<std::string>> Args::opt_text_list(const std::string& key) {
  {
    ZARVO_OPTIONAL(key);
  }
  return text_list(key);
}
// Hands out the raw value, null included, as a reference into the call's arguments.
const Json& Args::value(const std::string& key) {
  ZARVO_REQUIRED(key);
  return *v;
}
// Written out because ZARVO_OPTIONAL returns std::nullopt, which does not convert to a pointer.
const Json* Args::opt_value(const std::string& key) {
  const Json* v = find(key);
  if (!v || v->is_null()) return nullptr;
  return v;
}
// For values nested inside an argument, such as the bytes of one list item; key only names the
// argument in an error.
Bytes Args::bytes_of(const Json& v, const std::string& key) {
  return read_as(key, [&] { return json_to_bytes(v, call_.blobs, call_.file_parts); });
}

}  // namespace zarvo
