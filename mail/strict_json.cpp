#include "mail/strict_json.h"

#include <set>

#include "lib/quoted_value.h"

namespace zarvo::mail {

namespace {

struct DuplicateKey : std::runtime_error {
  using std::runtime_error::runtime_error;
};

[[noreturn]] void invalid_type(const Json& v, const std::string& expected) {
  throw RecordError("invalid type: " + describe_json(v) + ", expected " + expected);
}

}  // namespace

Json parse_json_strict(std::string_view text) {
  // One set of keys per open object; the parser callback sees every key before its value.
  std::vector<std::set<std::string>> open_objects;
  auto callback = [&](int, Json::parse_event_t event, Json& parsed) {
    switch (event) {
      case Json::parse_event_t::object_start: open_objects.emplace_back(); break;
      case Json::parse_event_t::object_end:
        if (!open_objects.empty()) open_objects.pop_back();
        break;
      case Json::parse_event_t::key:
        if (!open_objects.empty() && parsed.is_string() &&
            !open_objects.back().insert(parsed.get<std::string>()).second)
          throw DuplicateKey("duplicate field " + quoted_name(parsed.get_ref<const std::string&>()));
        break;
      default: break;
    }
    return true;
  };
  try {
    return Json::parse(text.begin(), text.end(), callback);
  } catch (const DuplicateKey& e) {
    throw RecordError(e.what());
  } catch (const Json::exception& e) {
    throw RecordError(e.what());
  }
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

}  // namespace zarvo::mail
