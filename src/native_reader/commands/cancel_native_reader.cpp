#include "src/native_reader/commands/reader_commands.h"
#include "src/native_reader/request/request_registry.h"

namespace zarvo {

// Sets the cancel flag of the render in flight with this requestId; null whatever the id.
CommandResult cancel_native_reader(CommandContext& ctx) {
  native_reader::cancel_reader_request(ctx.args.text("requestId"));
  return CommandResult::ok(nullptr);
}

}  // namespace zarvo
