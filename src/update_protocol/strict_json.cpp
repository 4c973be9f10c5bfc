#include "src/update_protocol/strict_json.h"

#include <set>
#include <vector>

namespace zarvo::update {

namespace {
struct DuplicateMember {};
}  // namespace

std::optional<OrderedJson> parse_json_strict(std::string_view text) {
  // One set of member names per open object; the parser callback sees every key in order.
  std::vector<std::set<std::string>> open_objects;
  auto callback = [&open_objects](int /*depth*/, OrderedJson::parse_event_t event, OrderedJson& parsed) {
    switch (event) {
      case OrderedJson::parse_event_t::object_start:
        open_objects.emplace_back();
        break;
      case OrderedJson::parse_event_t::key:
        if (open_objects.empty() || !open_objects.back().insert(parsed.get<std::string>()).second) {
          throw DuplicateMember{};
        }
        break;
      case OrderedJson::parse_event_t::object_end:
        if (!open_objects.empty()) open_objects.pop_back();
        break;
      default:
        break;
    }
    return true;
  };
  try {
    return OrderedJson::parse(text.begin(), text.end(), callback, /*allow_exceptions=*/true,
                              /*ignore_comments=*/false);
  } catch (const DuplicateMember&) {
    return std::nullopt;
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

std::optional<std::uint64_t> json_u64(const OrderedJson& value) {
  // The parser keeps non-negative integers as unsigned; negative ones, fractions, exponents and
  // integers beyond 64 bits become other number kinds and are refused here.
  if (!value.is_number_unsigned()) return std::nullopt;
  return value.get<std::uint64_t>();
}

std::optional<std::uint32_t> json_u32(const OrderedJson& value) {
  auto wide = json_u64(value);
  if (!wide || *wide > 0xFFFFFFFFull) return std::nullopt;
  return static_cast<std::uint32_t>(*wide);
}

std::optional<std::string> json_string(const OrderedJson& value) {
  if (!value.is_string()) return std::nullopt;
  return value.get<std::string>();
}

std::optional<bool> json_bool(const OrderedJson& value) {
  if (!value.is_boolean()) return std::nullopt;
  return value.get<bool>();
}

std::string write_json_compact(const OrderedJson& value) {
  // nlohmann's compact form writes exactly the escapes described in the header; the golden
  // vectors of the tests hold it to that.
  return value.dump(-1, ' ', /*ensure_ascii=*/false, nlohmann::json::error_handler_t::strict);
}

}  // namespace zarvo::update
