// Command `pdf_share_status`: the saved script address and whether it takes PDF uploads
// ({"url", "pdf"}), or null when nothing is saved.
#include "src/zip_share/share_endpoint.h"
#include "src/zip_share/share_error.h"
#include "src/zip_share/zip_share_commands.h"

namespace zarvo::share {

CommandResult pdf_share_status(CommandContext&) {
  try {
    const std::optional<Endpoint> endpoint = load_share_endpoint();
    if (!endpoint) return CommandResult::ok(nullptr);
    OrderedJson status = OrderedJson::object();
    status["url"] = endpoint->url;
    status["pdf"] = endpoint->pdf;
    return CommandResult::ok_ordered(status);
  } catch (const ShareError& e) {
    return CommandResult::fail(e.what());
  }
}

}  // namespace zarvo::share
