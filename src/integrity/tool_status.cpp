/*
 * Presents tool statuses to others: as JSON for the page, and as one yes-or-no answer about the
 * installer.
 */
#include "src/integrity/tool_status.h"

namespace zarvo::integrity {

nlohmann::ordered_json to_json(const ToolStatus& status) {
  // An ordered object keeps the keys as inserted, so the order of these assignments is the output
  // order.
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["id"] = status.id;
  out["name"] = status.name;
  out["state"] = status.state;
  out["folder"] = status.folder;
  out["checked"] = status.checked;
  out["missing"] = status.missing;
  out["damaged"] = status.damaged;
  out["repair"] = status.repair;
  return out;
}

bool tools_need_installer(const std::vector<ToolStatus>& statuses) {
  for (const ToolStatus& s : statuses) {
    // A damaged tool with repair "office" does not count here.
    if (s.repair == "installer" && s.state != "ready") return true;
  }
  return false;
}

}  // namespace zarvo::integrity
