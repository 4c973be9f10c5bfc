/*
 * Enters the print commands into the table it is given, each under a string spelled like its
 * handler; renaming a function does not change that string.
 */
#include "src/lib/command_table.h"
#include "src/lib/print_window_commands.h"

namespace zarvo {

void register_print_window_commands(CommandTable& table) {
  table.set("open_print_preview", open_print_preview);
  table.set("close_print_preview", close_print_preview);
  table.set("set_print_preview_theme", set_print_preview_theme);
  table.set("set_print_document", set_print_document);
  table.set("fail_print_document", fail_print_document);
  table.set("print_document_info", print_document_info);
  table.set("take_print_job", take_print_job);
}

}  // namespace zarvo
