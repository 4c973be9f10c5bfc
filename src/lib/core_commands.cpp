/*
 * Connects the core command bodies to their table entries; none passes a failure code, so an
 * abnormal end answers the exception's own text.
 */
#include "src/lib/core_commands.h"

#include "src/lib/command_table.h"

namespace zarvo {

// Each name must already be in the table's list, or set throws and the remaining bodies stay
// uninstalled.
void register_core_commands(CommandTable& table) {
  table.set("take_pending_pdf_paths", take_pending_pdf_paths);
  table.set("quit_zarvo_pdf", quit_zarvo_pdf);
  table.set("list_system_fonts", list_system_fonts);
  table.set("read_pdf_path", read_pdf_path);
  table.set("pick_pdf_paths", pick_pdf_paths);
  table.set("save_pdf_path", save_pdf_path);
  table.set("save_pdf_as", save_pdf_as);
  table.set("save_export_as", save_export_as);
  table.set("open_result_folder", open_result_folder);
  table.set("save_split_pdfs", save_split_pdfs);
  table.set("save_converter_outputs", save_converter_outputs);
  table.set("pick_converter_paths", pick_converter_paths);
  table.set("read_converter_path", read_converter_path);
}

}  // namespace zarvo
