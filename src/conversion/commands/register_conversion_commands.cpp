/*
 * Fills the command table with the conversion commands, pairing the name a command is registered
 * under with the function that runs it, so changing a string here changes the name callers must
 * use while the code still compiles.
 */
#include "src/conversion/commands/conversion_commands.h"
#include "src/lib/command_table.h"

namespace zarvo {

void register_conversion_commands(CommandTable& table) {
  table.set("cancel_office_conversion", cancel_office_conversion);
  table.set("cancel_html_conversion", cancel_html_conversion);
  table.set("office_available", office_available_command);
  table.set("pdfa_available", pdfa_available_command);
  table.set("convert_office_pdf", convert_office_pdf);
  table.set("convert_pdfa", convert_pdfa);
  table.set("convert_html_pdf", convert_html_pdf);
  table.set("pick_office_paths", pick_office_paths);
  table.set("pick_html_paths", pick_html_paths);
  table.set("read_office_path", read_office_path);
  table.set("read_html_path", read_html_path);
}

}  // namespace zarvo
