/*
 * Converts the tool inventory between its JSON text and a map of entry lists. Reading is all or
 * nothing: the first value of the wrong shape throws, so a caller never gets a partial inventory.
 * Writing goes through the fixed ids and not the map's own keys.
 */
#include "src/integrity/tool_inventory.h"

#include <stdexcept>

#include "src/update_protocol/strict_json.h"

namespace zarvo::integrity {

namespace {

using update::OrderedJson;

// Gives every reading failure the same text, and being noreturn lets the callers use their values
// right after the checks.
[[noreturn]] void unreadable() { throw std::runtime_error("compiled tool inventory"); }

Entry read_entry(const OrderedJson& value) {
  if (!value.is_object()) unreadable();
  auto path = value.find("path");
  auto bytes = value.find("bytes");
  auto sha = value.find("sha256");
  if (path == value.end() || bytes == value.end() || sha == value.end()) unreadable();
  auto p = update::json_string(*path);
  auto b = update::json_u64(*bytes);
  auto s = update::json_string(*sha);
  // Tests the converted values, so a member that is present but of the wrong type is refused too.
  if (!p || !b || !s) unreadable();
  return Entry{std::move(*p), *b, std::move(*s)};
}

}  // namespace

ToolInventory parse_tool_inventory(std::string_view text) {
  // The strict reader refuses a member given twice anywhere and any trailing content.
  auto parsed = update::parse_json_strict(text);
  if (!parsed || !parsed->is_object()) unreadable();
  ToolInventory inventory;
  for (auto it = parsed->begin(); it != parsed->end(); ++it) {
    if (!it.value().is_array()) unreadable();
    std::vector<Entry> list;
    list.reserve(it.value().size());
    for (const auto& element : it.value()) list.push_back(read_entry(element));
    // Ids are not compared with kToolIds here, so an unknown one is kept.
    inventory.emplace(it.key(), std::move(list));
  }
  return inventory;
}

const std::vector<Entry>& tool_list(const ToolInventory& inventory, const std::string& id) {
  // An absent id throws, while an id with an empty list is a valid answer that callers treat
  // separately.
  auto it = inventory.find(id);
  if (it == inventory.end()) throw std::runtime_error("no entry found for key");
  return it->second;
}

std::string write_tool_inventory(const ToolInventory& inventory) {
  OrderedJson out = OrderedJson::object();
  // An id the map lacks is written as an empty array, so tool_list finds it after reading back;
  // ids outside kToolIds are left out.
  for (const char* id : kToolIds) {
    OrderedJson list = OrderedJson::array();
    if (auto it = inventory.find(id); it != inventory.end()) {
      for (const Entry& e : it->second) {
        OrderedJson entry = OrderedJson::object();
        entry["path"] = e.path;
        entry["bytes"] = e.bytes;
        entry["sha256"] = e.sha256;
        list.push_back(std::move(entry));
      }
    }
    out[id] = std::move(list);
  }
  return update::write_json_compact(out);
}

}  // namespace zarvo::integrity
