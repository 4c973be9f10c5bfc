// Command `create_zip_share`: uploads a ZIP archive built by the page and answers its link.
#include "src/zip_share/share_error.h"
#include "src/zip_share/share_upload.h"
#include "src/zip_share/upload_key.h"
#include "src/zip_share/zip_share_commands.h"

namespace zarvo::share {

// The name is not checked here: upload_share_file refuses a ZIP name with control or bidirectional
// characters before it sends anything.
CommandResult create_zip_share(CommandContext& ctx) {
  const std::string name = ctx.args.text("name");
  const Bytes bytes = ctx.args.bytes("bytes");
  std::string password = ctx.args.text("password");
  try {
    // The length test guards the four index reads. A ZIP with entries normally opens with these
    // bytes, while an empty archive starts with another record and is refused.
    if (bytes.size() < 4 || bytes.size() > kMaxShareBytes || bytes[0] != 'P' || bytes[1] != 'K' || bytes[2] != 0x03 ||
        bytes[3] != 0x04)
      throw ShareError("Share links support ZIP files up to 100 MB.");
    std::string link = upload_share_file(name, bytes, password, false);
    wipe_secret(password);
    return CommandResult::ok(link);
  } catch (const ShareError& e) {
    wipe_secret(password);
    return CommandResult::fail(e.what());
  }
}

}  // namespace zarvo::share
