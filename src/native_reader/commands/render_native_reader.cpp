#include <stdexcept>

#include "src/native_reader/commands/reader_commands.h"
#include "src/native_reader/commands/reader_jobs.h"

namespace zarvo {

// Renders a crop of a page of an open session; answers the image bytes as a raw body: PNG, or
// the JPEG that the optional "image" argument asks for.
CommandResult render_native_reader(CommandContext& ctx) {
  native_reader::Render request;
  try {
    request = native_reader::read_render(ctx.args.value("request"));
  } catch (const std::invalid_argument& e) {
    throw ArgError("request", e.what());
  }
  native_reader::ImageOutput output;
  if (const Json* image = ctx.args.opt_value("image")) {
    try {
      output = native_reader::read_image_output(*image);
    } catch (const std::invalid_argument& e) {
      throw ArgError("image", e.what());
    }
  }
  native_reader::RenderReply reply = native_reader::render_native_reader_job(request, output);
  if (!reply.ok()) return CommandResult::fail(reply.error());
  return CommandResult::raw(std::move(reply.value()));
}

}  // namespace zarvo
