#include "src/native_reader/commands/reader_commands.h"
#include "src/native_reader/commands/reader_jobs.h"

namespace zarvo {

// Opens a reader session for a PDF file; answers {token, pages, width, height, fileBytes,
// renderer} with the keys in that order.
CommandResult open_native_reader(CommandContext& ctx) {
  std::string path = ctx.args.text("path");
  std::optional<std::string> expected_sha256 = ctx.args.opt_text("expectedSha256");
  native_reader::OpenReply reply = native_reader::open_native_reader_job(path, expected_sha256);
  if (!reply.ok()) return CommandResult::fail(reply.error());
  const native_reader::ReaderOpenResult& opened = reply.value();
  OrderedJson answer;
  answer["token"] = opened.token;
  answer["pages"] = opened.pages;
  answer["width"] = opened.width;
  answer["height"] = opened.height;
  answer["fileBytes"] = opened.file_bytes;
  answer["renderer"] = opened.renderer;
  return CommandResult::ok_ordered(answer);
}

}  // namespace zarvo
