// Command `send_pdf_email`: sends the page's draft with an optional PDF or ZIP attachment.
#include "mail/email_send.h"
#include "mail/mail_commands.h"
#include "src/lib/strict_json.h"

namespace zarvo::mail {

CommandResult send_pdf_email(CommandContext& ctx) {
  SendRequest request;
  try {
    request.draft = draft_from_json(ctx.args.value("draft"),
                                    [&](const nlohmann::json& v) { return ctx.args.bytes_of(v, "draft"); });
  } catch (const RecordError& e) {
    throw ArgError("draft", e.what());
  }
  request.filename = ctx.args.text("filename");
  request.pdf = ctx.args.opt_bytes("pdf");
  request.pdf_path = ctx.args.opt_text("pdfPath");
  return send_pdf_email_job(std::move(request));
}

}  // namespace zarvo::mail
