/*
 * Binds the command names to their bodies. One context each is built for updates, tools and
 * components, and every wrapped body keeps shared ownership of the one it needs, so all commands
 * of a group work with the same context. For the update commands this means one shared
 * UpdateState, with its locks, manifest cache and prepared slot.
 */
#include <memory>

#include "src/components/component_context.h"
#include "src/components/install_office_component.h"
#include "src/integrity/inspect_tool_files.h"
#include "src/lib/command_table.h"
#include "src/updates/update_codes.h"
#include "src/updates/update_commands.h"

namespace zarvo {

void register_update_commands(CommandTable& table) {
  using namespace zarvo::updates;
  auto updates = std::make_shared<const UpdateContext>(production_update_context());
  auto components = std::make_shared<const components::ComponentContext>(components::production_component_context());
  auto tools = std::make_shared<const integrity::ToolsContext>(integrity::production_tools_context());

  // Turns a body with two parameters into a handler that takes only the CommandContext. The shared
  // pointer is captured by value, so the context lives at least as long as the handler stored in
  // the table.
  auto with = [](auto context, auto body) {
    return [context, body](CommandContext& ctx) { return body(ctx, *context); };
  };
  table.set("check_for_updates", with(updates, check_for_updates));
  table.set("download_app_update", with(updates, download_app_update), codes::kDownloadFailed);
  table.set("install_app_update", with(updates, install_app_update), codes::kInstallFailed);
  table.set("resume_app_update", with(updates, resume_app_update), codes::kInstallFailed);
  table.set("repair_app_files", with(updates, repair_app_files), codes::kDownloadFailed);
  table.set("has_pending_app_update", with(updates, has_pending_app_update));
  table.set("defer_app_update", with(updates, defer_app_update));
  table.set("inspect_tool_files", with(tools, integrity::inspect_tool_files), "COMPONENT_CHECK_FAILED");
  table.set("office_component_status", with(components, components::office_component_status));
  table.set("install_office_component", with(components, components::install_office_component),
            "COMPONENT_INSTALL_FAILED");
}

}  // namespace zarvo
