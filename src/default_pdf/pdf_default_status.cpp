#include "src/default_pdf/default_pdf_commands.h"
#include "src/default_pdf/pdf_handler.h"
#include "src/platform/default_app.h"

namespace zarvo {

// {"isDefault": true | false | null}: whether PDF files open with this program; null when the
// desktop has no default PDF application with an executable.
CommandResult pdf_default_status(CommandContext&) {
  OrderedJson status;
  auto handler = platform::default_pdf_handler();
  if (!handler || !handler->executable) {
    status["isDefault"] = nullptr;
  } else {
    status["isDefault"] =
        is_own_pdf_handler(handler->desktop_id, *handler->executable, handler->name, platform::running_executable());
  }
  return CommandResult::ok_ordered(status);
}

}  // namespace zarvo
