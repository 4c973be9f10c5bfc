#include "src/window_shell/argument_text.h"

#include <set>
#include <vector>

#include "src/lib/quoted_value.h"

namespace zarvo::platform {

namespace {

// The most characters of the JSON reader's own description of a failure that a message keeps.
constexpr std::size_t kReasonChars = 200;

// "line L, column C" of a byte offset in the text, counted as the JSON reader counts them.
std::string position_text(std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  std::size_t line = 1, line_start = 0;
  for (std::size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(offset - line_start);
}

// The JSON reader's description of a syntax or encoding failure, without its exception prefix,
// its position (given separately) and the token it last read (which may be long).
std::string reason_of(const nlohmann::detail::exception& ex, const std::string& last_token) {
  std::string what = ex.what();
  std::size_t start = what.find("] ");
  start = start == std::string::npos ? 0 : start + 2;
  const std::size_t column = what.find(", column ", start);
  if (column != std::string::npos) {
    const std::size_t colon = what.find(": ", column);
    if (colon != std::string::npos) start = colon + 2;
  }
  std::string reason = what.substr(start);
  const std::string last_read = "; last read: '" + last_token + "'";
  if (const std::size_t at = reason.find(last_read); at != std::string::npos) reason.erase(at, last_read.size());
  return bounded_text(reason, kReasonChars);
}

// Builds the value through the JSON library's own tree builder while it keeps the nesting depth,
// the member names of every open object and the top-level member being read.
class BoundedReader {
 public:
  BoundedReader(std::string_view text, Json& root) : text_(text), tree_(root, false) {}

  bool null() { return done(tree_.null()); }
  bool boolean(bool v) { return done(tree_.boolean(v)); }
  bool number_integer(Json::number_integer_t v) { return done(tree_.number_integer(v)); }
  bool number_unsigned(Json::number_unsigned_t v) { return done(tree_.number_unsigned(v)); }
  bool number_float(Json::number_float_t v, const Json::string_t& s) { return done(tree_.number_float(v, s)); }
  bool string(Json::string_t& v) { return done(tree_.string(v)); }
  bool binary(Json::binary_t& v) { return done(tree_.binary(v)); }

  bool start_object(std::size_t n) { return open(true) && tree_.start_object(n); }
  bool start_array(std::size_t n) { return open(false) && tree_.start_array(n); }
  bool end_object() { return close() && done(tree_.end_object()); }
  bool end_array() { return close() && done(tree_.end_array()); }

  bool key(Json::string_t& name) {
    if (open_.size() == 1 && open_.back().object) {
      member_ = name;
      in_member_ = true;
    }
    if (!open_.empty() && open_.back().object && !open_.back().names.insert(name).second)
      return refuse("duplicate field " + quoted_name(name));
    return tree_.key(name);
  }

  bool parse_error(std::size_t position, const std::string& last_token, const nlohmann::detail::exception& ex) {
    // A number the reader cannot hold (1e400) is its only out-of-range failure.
    if (dynamic_cast<const nlohmann::detail::out_of_range*>(&ex))
      return refuse("invalid JSON at " + position_text(text_, position) + ": number out of range");
    return refuse("invalid JSON at " + position_text(text_, position) + ": " + reason_of(ex, last_token));
  }

  // Why the text was refused, and where; nullopt while it reads.
  const std::optional<std::string>& failure() const { return failure_; }
  std::string failed_member() const { return in_member_ ? member_ : std::string(); }

 private:
  struct Open {
    bool object;
    std::set<std::string> names;
  };

  bool open(bool object) {
    if (open_.size() >= kMaxArgumentDepth)
      return refuse("invalid JSON: arrays and objects nested more than " + std::to_string(kMaxArgumentDepth) +
                    " deep");
    open_.push_back({object, {}});
    return true;
  }
  bool close() {
    if (!open_.empty()) open_.pop_back();
    return true;
  }
  // A value has been read: one at the top of the object ends its member.
  bool done(bool ok) {
    if (open_.size() <= 1) in_member_ = false;
    return ok;
  }
  bool refuse(std::string message) {
    failure_ = std::move(message);
    return false;
  }

  std::string_view text_;
  nlohmann::detail::json_sax_dom_parser<Json> tree_;
  std::vector<Open> open_;
  std::string member_;
  bool in_member_ = false;
  std::optional<std::string> failure_;
};

}  // namespace

JsonRead read_json_text(std::string_view text) {
  JsonRead out;
  Json root;
  BoundedReader reader(text, root);
  bool ok = false;
  try {
    ok = Json::sax_parse(text.begin(), text.end(), &reader);
  } catch (const Json::exception& e) {
    // The library's own refusals while building (none are expected with the checks above).
    out.failure = "invalid JSON: " + bounded_text(e.what(), kReasonChars);
    out.member = reader.failed_member();
    return out;
  }
  if (!ok || reader.failure()) {
    out.failure = reader.failure() ? *reader.failure() : std::string("invalid JSON");
    out.member = reader.failed_member();
    return out;
  }
  out.value = std::move(root);
  return out;
}

Json parse_arguments(std::string_view text, CommandCall& call) {
  JsonRead read = read_json_text(text);
  if (read.value) return std::move(*read.value);
  call.refused = RefusedArgument{read.member.empty() ? std::string(kWholeArgumentsKey) : read.member, read.failure};
  return Json::object();
}

}  // namespace zarvo::platform
