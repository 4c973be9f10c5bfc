/*
 * Binds each native printing command's name to its handler in the command table; a handler
 * declared in the header cannot be reached through the table until it is set here.
 */
#include "src/lib/command_table.h"
#include "src/native_print/commands/native_print_commands.h"

namespace zarvo {

void register_native_print_commands(CommandTable& table) {
  table.set("native_printers", native_printers);
  table.set("native_printer_capabilities", native_printer_capabilities);
  table.set("native_printer_properties", native_printer_properties);
  table.set("native_print_layout", native_print_layout);
  table.set("native_print_pdf", native_print_pdf);
  table.set("cancel_native_print", cancel_native_print);
}

}  // namespace zarvo
