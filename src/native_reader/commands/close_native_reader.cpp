#include "src/native_reader/commands/reader_commands.h"
#include "src/native_reader/commands/reader_jobs.h"

namespace zarvo {

// Asks the worker to close the session with this token; answers null at once.
CommandResult close_native_reader(CommandContext& ctx) {
  native_reader::send_reader_close(ctx.args.text("token"));
  return CommandResult::ok(nullptr);
}

}  // namespace zarvo
