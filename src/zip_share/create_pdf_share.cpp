// Command `create_pdf_share`: uploads the current document and answers its link.
#include "src/lib/text_rules.h"
#include "src/zip_share/share_error.h"
#include "src/zip_share/share_upload.h"
#include "src/zip_share/upload_key.h"
#include "src/zip_share/zip_share_commands.h"

namespace zarvo::share {

// A ShareError from either check or from the upload ends in the handler, which wipes the password
// too.
CommandResult create_pdf_share(CommandContext& ctx) {
  const std::string name = ctx.args.text("name");
  const Bytes bytes = ctx.args.bytes("bytes");
  std::string password = ctx.args.text("password");
  try {
    // The size test comes first, so the five-byte prefix is built only when those bytes exist. A
    // file of exactly kMaxShareBytes still passes.
    if (bytes.size() < 5 || bytes.size() > kMaxShareBytes || std::string(bytes.begin(), bytes.begin() + 5) != "%PDF-")
      throw ShareError("Share links support PDF files up to 100 MB.");
    // The limit counts bytes: a name of 600 two-byte letters is 1200 bytes long and is refused.
    if (name.size() > 1024 || !ascii_iends_with(name, ".pdf") || !is_valid_share_pdf_name(name))
      throw ShareError("Invalid PDF filename.");
    std::string link = upload_share_file(name, bytes, password, true);
    wipe_secret(password);
    return CommandResult::ok(link);
  } catch (const ShareError& e) {
    wipe_secret(password);
    return CommandResult::fail(e.what());
  }
}

}  // namespace zarvo::share
