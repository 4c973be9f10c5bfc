// The tool inventory: every file each tool folder must hold, with its size and SHA-256, compiled
// into the program as one JSON text generated at build time from the tool folders it ships.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace zarvo::integrity {

// One file of a tool: a '/'-separated path relative to the tool folder, its size and the
// lower-case hexadecimal SHA-256 of its content.
struct Entry {
  std::string path;
  std::uint64_t bytes = 0;
  std::string sha256;
  bool operator==(const Entry&) const = default;
};

// Tool id ("office", "java", "pdfa", "webview") to its files, each list in checking order.
using ToolInventory = std::map<std::string, std::vector<Entry>>;

inline constexpr const char* kToolIds[] = {"office", "java", "pdfa", "webview"};

// The inventory compiled into this program (generated at build time).
extern const char kCompiledToolInventory[];

// Reads an inventory text: one object of tool id -> array of {path, bytes, sha256} (other keys of
// an entry are skipped; a key given twice, a missing key or a wrong type refuses the text; nothing
// may follow the object). Throws std::runtime_error("compiled tool inventory") when it does not
// read: the inventory is part of the build, so that is a programming error.
ToolInventory parse_tool_inventory(std::string_view text);

// The list of one tool. Throws std::runtime_error("no entry found for key") when it is absent.
const std::vector<Entry>& tool_list(const ToolInventory& inventory, const std::string& id);

// The compact JSON text of an inventory, tool ids in the fixed order, as the build writes it.
std::string write_tool_inventory(const ToolInventory& inventory);

}  // namespace zarvo::integrity
