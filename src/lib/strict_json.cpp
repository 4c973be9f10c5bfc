#include "src/lib/strict_json.h"

#include <functional>
#include <optional>
#include <utility>

#include "src/lib/quoted_value.h"

namespace zarvo {

namespace {

[[noreturn]] void invalid_type(const Json& v, const std::string& expected) {
  throw RecordError("invalid type: " + describe_json(v) + ", expected " + expected);
}

// The JSON reader's message of a syntax error, with the token it last read cut as failure texts
// cut values: a broken file never comes back whole in its error.
std::string syntax_error_text(std::string text, const std::string& last_token) {
  const std::string shown = bounded_text(last_token);
  if (shown.size() < last_token.size())
    if (const std::size_t at = text.find(last_token); at != std::string::npos) text.replace(at, last_token.size(), shown);
  return text;
}

// Builds JSON values from the reader's events while it watches the member names of every open
// object. Without `on_entry` the whole value is built and a name given twice refuses the text. With
// `on_entry` a top-level array is not built: each of its elements is built alone and handed over
// as soon as it is complete, except an element holding a name twice, which is left out; any other
// top-level value is built whole.
class StrictReader {
 public:
  static constexpr std::size_t kMaxDepth = 256;

  StrictReader(Json& root, const std::function<void(Json&&)>* on_entry) : root_(root), on_entry_(on_entry) {}

  bool null() { return value(nullptr); }
  bool boolean(bool v) { return value(v); }
  bool number_integer(Json::number_integer_t v) { return value(v); }
  bool number_unsigned(Json::number_unsigned_t v) { return value(v); }
  bool number_float(Json::number_float_t v, const Json::string_t&) { return value(v); }
  bool string(Json::string_t& v) { return value(std::move(v)); }
  bool binary(Json::binary_t&) { return false; }  // never in JSON text

  bool start_object(std::size_t) { return open(Json::object()); }
  bool end_object() { return close(); }
  bool start_array(std::size_t) {
    if (on_entry_ && !started_) {
      started_ = true;
      in_list_ = true;
      return true;
    }
    return open(Json::array());
  }
  bool end_array() {
    if (open_.empty() && in_list_) {
      in_list_ = false;
      return true;
    }
    return close();
  }

  bool key(Json::string_t& name) {
    // The object being built holds every name read so far.
    if (open_.back()->contains(name)) {
      if (!in_list_) {
        failure_ = "duplicate field " + quoted_name(name);
        return false;
      }
      entry_damaged_ = true;
    }
    key_ = std::move(name);
    return true;
  }

  bool parse_error(std::size_t, const std::string& last_token, const nlohmann::detail::exception& ex) {
    failure_ = syntax_error_text(ex.what(), last_token);
    return false;
  }

  const std::optional<std::string>& failure() const { return failure_; }
  // True when the top-level value was an array handed over entry by entry.
  bool listed() const { return on_entry_ && started_ && !root_set_; }

 private:
  // Puts a new value where the reader stands; answers where it now lives.
  Json* place(Json&& v) {
    started_ = true;
    if (open_.empty()) {
      if (in_list_) {
        entry_ = std::move(v);
        return &entry_;
      }
      root_set_ = true;
      root_ = std::move(v);
      return &root_;
    }
    Json* parent = open_.back();
    if (parent->is_array()) {
      parent->push_back(std::move(v));
      return &parent->back();
    }
    Json& slot = (*parent)[key_];
    slot = std::move(v);
    return &slot;
  }
  bool value(Json&& v) {
    place(std::move(v));
    if (open_.empty() && in_list_) hand_over();
    return true;
  }
  bool open(Json&& container) {
    // The stored records nest a few levels; a deeper text is damaged, and is refused before it
    // costs memory for every level.
    if (open_.size() >= kMaxDepth) {
      failure_ = "arrays and objects nested more than " + std::to_string(kMaxDepth) + " deep";
      return false;
    }
    open_.push_back(place(std::move(container)));
    return true;
  }
  bool close() {
    open_.pop_back();
    if (open_.empty() && in_list_) hand_over();
    return true;
  }
  void hand_over() {
    if (!entry_damaged_) (*on_entry_)(std::move(entry_));
    entry_ = Json();
    entry_damaged_ = false;
  }

  Json& root_;
  const std::function<void(Json&&)>* on_entry_;
  std::vector<Json*> open_;
  std::string key_;
  Json entry_;
  bool started_ = false;
  bool in_list_ = false;
  bool root_set_ = false;
  bool entry_damaged_ = false;
  std::optional<std::string> failure_;
};

// Reads the text; answers whether its top-level array was handed to `on_entry` entry by entry.
bool read_json(std::string_view text, Json& root, const std::function<void(Json&&)>* on_entry) {
  StrictReader reader(root, on_entry);
  bool ok = false;
  try {
    ok = Json::sax_parse(text.begin(), text.end(), &reader);
  } catch (const Json::exception& e) {
    throw RecordError(e.what());
  }
  if (!ok || reader.failure()) throw RecordError(reader.failure() ? *reader.failure() : std::string("invalid JSON"));
  return reader.listed();
}

}  // namespace

Json parse_json_strict(std::string_view text) {
  Json root;
  read_json(text, root, nullptr);
  return root;
}

void for_each_json_entry(std::string_view text, const std::function<void(Json&&)>& entry) {
  Json root;
  if (!read_json(text, root, &entry)) invalid_type(root, "a sequence");
}

std::vector<const Json*> record_fields(const Json& value, const char* record,
                                       std::initializer_list<FieldSpec> fields, std::size_t min_array_len) {
  std::vector<const Json*> out(fields.size(), nullptr);
  if (value.is_object()) {
    std::size_t i = 0;
    for (const FieldSpec& f : fields) {
      auto it = value.find(f.name);
      if (it != value.end()) out[i] = &*it;
      else if (f.required) throw RecordError(std::string("missing field `") + f.name + "`");
      ++i;
    }
    return out;
  }
  if (value.is_array()) {
    if (value.size() < min_array_len || value.size() > fields.size())
      throw RecordError("invalid length " + std::to_string(value.size()) + ", expected struct " + record +
                        " with " + std::to_string(fields.size()) + " elements");
    for (std::size_t i = 0; i < value.size(); ++i) out[i] = &value[i];
    return out;
  }
  invalid_type(value, std::string("struct ") + record);
}

std::string read_string(const Json& v) {
  if (!v.is_string()) invalid_type(v, "a string");
  return v.get<std::string>();
}

bool read_bool(const Json& v) {
  if (!v.is_boolean()) invalid_type(v, "a boolean");
  return v.get<bool>();
}

std::uint16_t read_u16(const Json& v) {
  if (v.is_number_unsigned() || (v.is_number_integer() && v.get<std::int64_t>() >= 0)) {
    const auto n = v.get<std::uint64_t>();
    if (n > 0xFFFF) throw RecordError("invalid value: integer `" + v.dump() + "`, expected u16");
    return static_cast<std::uint16_t>(n);
  }
  if (v.is_number_integer()) throw RecordError("invalid value: integer `" + v.dump() + "`, expected u16");
  invalid_type(v, "u16");
}

std::uint64_t read_u64(const Json& v) {
  if (v.is_number_unsigned() || (v.is_number_integer() && v.get<std::int64_t>() >= 0)) return v.get<std::uint64_t>();
  if (v.is_number_integer()) throw RecordError("invalid value: integer `" + v.dump() + "`, expected u64");
  invalid_type(v, "u64");
}

std::vector<std::string> read_string_list(const Json& v) {
  if (!v.is_array()) invalid_type(v, "a sequence");
  std::vector<std::string> out;
  out.reserve(v.size());
  for (const Json& e : v) out.push_back(read_string(e));
  return out;
}

std::optional<std::string> read_opt_string(const Json* v) {
  if (!v || v->is_null()) return std::nullopt;
  return read_string(*v);
}

}  // namespace zarvo
