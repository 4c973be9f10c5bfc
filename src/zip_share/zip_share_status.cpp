// Command `zip_share_status`: the saved script address, or null when nothing is saved.
#include "src/zip_share/share_endpoint.h"
#include "src/zip_share/share_error.h"
#include "src/zip_share/zip_share_commands.h"

namespace zarvo::share {

CommandResult zip_share_status(CommandContext&) {
  try {
    const std::optional<Endpoint> endpoint = load_share_endpoint();
    if (!endpoint) return CommandResult::ok(nullptr);
    return CommandResult::ok(endpoint->url);
  } catch (const ShareError& e) {
    return CommandResult::fail(e.what());
  }
}

}  // namespace zarvo::share
