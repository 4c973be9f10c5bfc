#include "src/lib/strict_json.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <optional>
#include <utility>

#include "src/lib/quoted_value.h"

namespace zarvo {

namespace {

[[noreturn]] void invalid_type(const Json& v, const std::string& expected) {
  throw RecordError("invalid type: " + describe_json(v) + ", expected " + expected);
}

// Where the reader stands after `consumed` bytes of `text`, as its messages say it: "line L,
// column C", lines and columns counted from 1 as the reader counts them.
std::string position_text(std::string_view text, std::size_t consumed) {
  consumed = std::min(consumed, text.size());
  const std::string_view read = text.substr(0, consumed);
  const std::size_t lines = static_cast<std::size_t>(std::count(read.begin(), read.end(), '\n'));
  const std::size_t line_start = lines == 0 ? 0 : read.rfind('\n') + 1;
  return "line " + std::to_string(lines + 1) + ", column " + std::to_string(consumed - line_start);
}

// The reader's own sentence for a text it could not read: where it stopped and why, without the
// JSON library's tag ("[json.exception.parse_error.101] "), the token it read last cut as failure
// texts cut values, so that a broken file never comes back whole in its error.
std::string reading_error_text(std::string_view text, std::size_t consumed, std::string message,
                               const std::string& last_token = {}) {
  if (message.starts_with("[json.exception.")) {
    if (const std::size_t tag_end = message.find("] "); tag_end != std::string::npos) message.erase(0, tag_end + 2);
  }
  const std::string shown = bounded_text(last_token);
  if (shown.size() < last_token.size())
    if (const std::size_t at = message.find(last_token); at != std::string::npos)
      message.replace(at, last_token.size(), shown);
  static constexpr std::string_view kLead = "parse error at line ";
  if (message.starts_with(kLead)) return message;
  if (message.starts_with("parse error")) message.erase(0, std::string_view("parse error").size());
  if (message.starts_with(": ")) message.erase(0, 2);
  return "parse error at " + position_text(text, consumed) + ": " + message;
}

// Hands the text to the JSON reader one character at a time, as the reader asks for them, and
// keeps how far it has got: the reader's events tell what was read but not where, and the stored
// lists keep each element's own text.
class CountingIterator {
 public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  CountingIterator() = default;
  CountingIterator(const char* at, const char** reached) : at_(at), reached_(reached) {}
  reference operator*() const { return *at_; }
  CountingIterator& operator++() {
    ++at_;
    if (reached_) *reached_ = at_;
    return *this;
  }
  CountingIterator operator++(int) {
    CountingIterator before = *this;
    ++*this;
    return before;
  }
  bool operator==(const CountingIterator& other) const { return at_ == other.at_; }
  bool operator!=(const CountingIterator& other) const { return at_ != other.at_; }

 private:
  const char* at_ = nullptr;
  const char** reached_ = nullptr;
};

bool is_json_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Builds JSON values from the reader's events while it watches the member names of every open
// object. Without `on_entry` the whole value is built and a name given twice refuses the text. With
// `on_entry` a top-level array is not built: each of its elements is built alone and handed over,
// with where its text lies, as soon as it is complete (an element holding a name twice is handed
// over marked); any other top-level value is built whole.
class StrictReader {
 public:
  static constexpr std::size_t kMaxDepth = 256;

  StrictReader(std::string_view text, const char* const* reached, Json& root,
               const std::function<void(ListEntry&&)>* on_entry)
      : text_(text), reached_(reached), root_(root), on_entry_(on_entry) {}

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
      cursor_ = consumed();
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
      if (!in_list_) return refuse("duplicate field " + quoted_name(name));
      repeated_key_ = true;
    }
    key_ = std::move(name);
    return true;
  }

  bool parse_error(std::size_t position, const std::string& last_token, const nlohmann::detail::exception& ex) {
    failure_ = reading_error_text(text_, position, ex.what(), last_token);
    return false;
  }

  const std::optional<std::string>& failure() const { return failure_; }
  // True when the top-level value was an array handed over entry by entry.
  bool listed() const { return on_entry_ && started_ && !root_set_; }
  std::size_t consumed() const { return static_cast<std::size_t>(*reached_ - text_.data()); }

 private:
  bool refuse(const std::string& why) {
    failure_ = reading_error_text(text_, consumed(), why);
    return false;
  }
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
    const bool number = v.is_number();
    place(std::move(v));
    if (open_.empty() && in_list_) hand_over(number);
    return true;
  }
  bool open(Json&& container) {
    // The stored records nest a few levels; a deeper text is damaged, and is refused before it
    // costs memory for every level.
    if (open_.size() >= kMaxDepth)
      return refuse("arrays and objects nested more than " + std::to_string(kMaxDepth) + " deep");
    open_.push_back(place(std::move(container)));
    return true;
  }
  bool close() {
    open_.pop_back();
    if (open_.empty() && in_list_) hand_over(false);
    return true;
  }
  // The element just completed. Its text begins after the blanks and the comma that follow the one
  // before, and ends where the reader stands; the reader looks one character past a number.
  void hand_over(bool number) {
    ListEntry entry;
    std::size_t begin = cursor_;
    while (begin < text_.size() && (is_json_blank(text_[begin]) || text_[begin] == ',')) ++begin;
    std::size_t end = consumed();
    if (number)
      while (end > begin && !(text_[end - 1] >= '0' && text_[end - 1] <= '9')) --end;
    entry.begin = begin;
    entry.end = end;
    entry.value = std::move(entry_);
    entry.repeated_key = repeated_key_;
    cursor_ = end;
    entry_ = Json();
    repeated_key_ = false;
    (*on_entry_)(std::move(entry));
  }

  std::string_view text_;
  const char* const* reached_;
  Json& root_;
  const std::function<void(ListEntry&&)>* on_entry_;
  std::vector<Json*> open_;
  std::string key_;
  Json entry_;
  std::size_t cursor_ = 0;  // where the text after the last element handed over begins
  bool started_ = false;
  bool in_list_ = false;
  bool root_set_ = false;
  bool repeated_key_ = false;
  std::optional<std::string> failure_;
};

// Reads the text; answers whether its top-level array was handed to `on_entry` entry by entry.
bool read_json(std::string_view text, Json& root, const std::function<void(ListEntry&&)>* on_entry) {
  const char* reached = text.data();
  StrictReader reader(text, &reached, root, on_entry);
  bool ok = false;
  try {
    ok = Json::sax_parse(CountingIterator(text.data(), &reached), CountingIterator(text.data() + text.size(), nullptr),
                         &reader);
  } catch (const Json::exception& e) {
    throw RecordError(reading_error_text(text, reader.consumed(), e.what()));
  }
  if (!ok || reader.failure())
    throw RecordError(reader.failure() ? *reader.failure() : reading_error_text(text, reader.consumed(), "invalid JSON"));
  if (on_entry && !reader.listed())
    throw RecordError("invalid type: " + describe_json(root) + ", expected a sequence at " +
                      position_text(text, reader.consumed()));
  return reader.listed();
}

}  // namespace

Json parse_json_strict(std::string_view text) {
  Json root;
  read_json(text, root, nullptr);
  return root;
}

void for_each_json_entry(std::string_view text, const std::function<void(ListEntry&&)>& entry) {
  Json root;
  read_json(text, root, &entry);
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
