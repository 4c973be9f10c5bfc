// The result of checking one tool folder against its inventory list.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace zarvo::integrity {

struct ToolStatus {
  std::string id;
  std::string name;              // display name; empty for the office component's own check
  std::string state = "ready";   // "ready", "damaged" or "missing"
  std::string folder;            // the checked folder as text
  std::uint64_t checked = 0;     // entries found as regular files of the right size, and hashed
  std::vector<std::string> missing;
  std::vector<std::string> damaged;
  std::string repair;            // "office" or "installer"
};

// {id, name, state, folder, checked, missing, damaged, repair}, keys in this order.
nlohmann::ordered_json to_json(const ToolStatus& status);

// True when some status is repaired through the installer and is not ready.
bool tools_need_installer(const std::vector<ToolStatus>& statuses);

}  // namespace zarvo::integrity
