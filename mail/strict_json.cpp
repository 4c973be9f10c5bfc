/*
 * Parses JSON text while watching for repeated member names, then reads typed values out of the
 * tree. StrictReader sits between the library's parser and its tree builder: it checks the names
 * and passes the events on. A repeated name refuses the whole text or drops just the array element
 * around it, depending on the mode. The field readers then turn a missing field or a wrong type
 * into a RecordError.
 */
#include "mail/strict_json.h"

#include <optional>
#include <set>

#include "lib/quoted_value.h"

namespace zarvo::mail {

namespace {

[[noreturn]] void invalid_type(const Json& v, const std::string& expected) {
  throw RecordError("invalid type: " + describe_json(v) + ", expected " + expected);
}

// The JSON reader's message of a syntax error, with the token it last read cut as failure texts
// cut values: a broken file never comes back whole in its error.
std::string syntax_error_text(std::string text, const std::string& last_token) {
  const std::string shown = bounded_text(last_token);
  // Only a token that was really shortened is replaced; otherwise the message is already short
  // enough here.
  if (shown.size() < last_token.size())
    if (const std::size_t at = text.find(last_token); at != std::string::npos) text.replace(at, last_token.size(), shown);
  return text;
}

// Builds the value with the JSON library's own tree builder while it watches the member names of
// every open object. In `Mode::Whole` a name given twice refuses the text; in `Mode::Entries` it
// only marks the element of the top-level array that holds it.
class StrictReader {
 public:
  enum class Mode { Whole, Entries };

  StrictReader(Json& root, Mode mode) : root_(root), tree_(root, false), mode_(mode) {}

  bool null() { return tree_.null(); }
  bool boolean(bool v) { return tree_.boolean(v); }
  bool number_integer(Json::number_integer_t v) { return tree_.number_integer(v); }
  bool number_unsigned(Json::number_unsigned_t v) { return tree_.number_unsigned(v); }
  bool number_float(Json::number_float_t v, const Json::string_t& s) { return tree_.number_float(v, s); }
  bool string(Json::string_t& v) { return tree_.string(v); }
  bool binary(Json::binary_t& v) { return tree_.binary(v); }

  bool start_object(std::size_t n) {
    // One set of names per open object, so {"a":{"a":1}} is no repetition: the inner "a" is
    // checked against its own set.
    open_.emplace_back();
    return tree_.start_object(n);
  }
  bool end_object() {
    if (!open_.empty()) open_.pop_back();
    return tree_.end_object();
  }
  bool start_array(std::size_t n) { return tree_.start_array(n); }
  bool end_array() { return tree_.end_array(); }

  bool key(Json::string_t& name) {
    // insert() reports false when the name is already in the set.
    if (!open_.empty() && !open_.back().insert(name).second) {
      // The element being read is the last one the tree builder put into the top-level array.
      if (mode_ == Mode::Entries && root_.is_array() && !root_.empty()) {
        damaged_.insert(root_.size() - 1);
      } else {
        failure_ = "duplicate field " + quoted_name(name);
        // Returning false stops the parser; read_json then throws with the text kept in failure_.
        return false;
      }
    }
    return tree_.key(name);
  }

  bool parse_error(std::size_t, const std::string& last_token, const nlohmann::detail::exception& ex) {
    failure_ = syntax_error_text(ex.what(), last_token);
    return false;
  }

  const std::optional<std::string>& failure() const { return failure_; }
  const std::set<std::size_t>& damaged() const { return damaged_; }

 private:
  Json& root_;
  nlohmann::detail::json_sax_dom_parser<Json> tree_;
  Mode mode_;
  std::vector<std::set<std::string>> open_;
  std::set<std::size_t> damaged_;
  std::optional<std::string> failure_;
};

Json read_json(std::string_view text, StrictReader::Mode mode, std::set<std::size_t>* damaged) {
  Json root;
  StrictReader reader(root, mode);
  bool ok = false;
  try {
    // sax_parse is strict by default, so text after the JSON value is a syntax error too.
    ok = Json::sax_parse(text.begin(), text.end(), &reader);
  } catch (const Json::exception& e) {
    throw RecordError(e.what());
  }
  if (!ok || reader.failure()) throw RecordError(reader.failure() ? *reader.failure() : std::string("invalid JSON"));
  if (damaged) *damaged = reader.damaged();
  return root;
}

}  // namespace

Json parse_json_strict(std::string_view text) { return read_json(text, StrictReader::Mode::Whole, nullptr); }

std::vector<Json> parse_json_entries(std::string_view text) {
  std::set<std::size_t> damaged;
  Json root = read_json(text, StrictReader::Mode::Entries, &damaged);
  if (!root.is_array()) invalid_type(root, "a sequence");
  std::vector<Json> out;
  // The marked indexes are distinct and lie inside the array, so the subtraction cannot wrap.
  out.reserve(root.size() - damaged.size());
  for (std::size_t i = 0; i < root.size(); ++i)
    if (!damaged.count(i)) out.push_back(std::move(root[i]));
  return out;
}

// The result has one pointer per field, in the order of the list, and null for an optional field
// that is absent. The pointers lead into `value`, which must outlive them. Unknown members of an
// object are ignored.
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
  // A record may also be an array, matched by position. The required flags are not looked at here,
  // so min_array_len must cover the required fields. With seven fields and a minimum of seven, an
  // array of six is refused; with a lower minimum the missing tail would stay null.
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
  // Both integer forms of the library are accepted as long as the value is not negative. 65535
  // passes and 65536 is refused by the range check; -1 gets the same range error below, while 1.5
  // is reported as a wrong type.
  if (v.is_number_unsigned() || (v.is_number_integer() && v.get<std::int64_t>() >= 0)) {
    const auto n = v.get<std::uint64_t>();
    if (n > 0xFFFF) throw RecordError("invalid value: integer `" + v.dump() + "`, expected u16");
    return static_cast<std::uint16_t>(n);
  }
  if (v.is_number_integer()) throw RecordError("invalid value: integer `" + v.dump() + "`, expected u16");
  invalid_type(v, "u16");
}

std::uint64_t read_u64(const Json& v) {
  // An integer too large for 64 bits is parsed by the library as a floating-point number, so it
  // ends as a wrong type rather than a range error.
  if (v.is_number_unsigned() || (v.is_number_integer() && v.get<std::int64_t>() >= 0)) return v.get<std::uint64_t>();
  if (v.is_number_integer()) throw RecordError("invalid value: integer `" + v.dump() + "`, expected u64");
  invalid_type(v, "u64");
}

std::vector<std::string> read_string_list(const Json& v) {
  if (!v.is_array()) invalid_type(v, "a sequence");
  std::vector<std::string> out;
  out.reserve(v.size());
  // One element that is not a string refuses the whole list.
  for (const Json& e : v) out.push_back(read_string(e));
  return out;
}

std::optional<std::string> read_opt_string(const Json* v) {
  // An absent field and an explicit null mean the same; a value of another type still throws.
  if (!v || v->is_null()) return std::nullopt;
  return read_string(*v);
}

}  // namespace zarvo::mail
