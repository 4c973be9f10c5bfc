#include "lib/command_table.h"

#include <stdexcept>

namespace zarvo {

namespace {

struct Row {
  const char* name;
  CommandKind kind;
};

// Every command of the page, in the order of the command reference. Quick commands run to
// completion on the UI thread; task commands run on the task pool.
constexpr Row kCommands[] = {
    {"take_pending_pdf_paths", CommandKind::Quick},
    {"quit_zarvo_pdf", CommandKind::Quick},
    {"open_pdf_default_settings", CommandKind::Quick},
    {"pdf_default_status", CommandKind::Task},
    {"list_system_fonts", CommandKind::Task},
    {"read_pdf_path", CommandKind::Task},
    {"pick_pdf_paths", CommandKind::Task},
    {"save_pdf_path", CommandKind::Task},
    {"save_pdf_as", CommandKind::Task},
    {"save_export_as", CommandKind::Task},
    {"open_result_folder", CommandKind::Task},
    {"save_split_pdfs", CommandKind::Task},
    {"save_converter_outputs", CommandKind::Task},
    {"pick_converter_paths", CommandKind::Task},
    {"read_converter_path", CommandKind::Quick},
    {"output_folder", CommandKind::Quick},
    {"choose_output_folder", CommandKind::Task},
    {"zip_inputs", CommandKind::Quick},
    {"pick_zip_inputs", CommandKind::Task},
    {"read_zip_input", CommandKind::Task},
    {"save_zip_as", CommandKind::Task},
    {"open_native_reader", CommandKind::Task},
    {"render_native_reader", CommandKind::Task},
    {"cancel_native_reader", CommandKind::Quick},
    {"close_native_reader", CommandKind::Quick},
    {"native_printers", CommandKind::Task},
    {"native_printer_capabilities", CommandKind::Task},
    {"native_print_layout", CommandKind::Task},
    {"native_printer_properties", CommandKind::Task},
    {"native_print_pdf", CommandKind::Task},
    {"cancel_native_print", CommandKind::Quick},
    {"open_print_preview", CommandKind::Task},
    {"set_print_document", CommandKind::Quick},
    {"take_print_job", CommandKind::Quick},
    {"print_document_info", CommandKind::Quick},
    {"fail_print_document", CommandKind::Quick},
    {"close_print_preview", CommandKind::Quick},
    {"set_print_preview_theme", CommandKind::Task},
    {"pick_html_paths", CommandKind::Task},
    {"read_html_path", CommandKind::Task},
    {"convert_html_pdf", CommandKind::Task},
    {"cancel_html_conversion", CommandKind::Quick},
    {"pick_office_paths", CommandKind::Task},
    {"read_office_path", CommandKind::Task},
    {"convert_office_pdf", CommandKind::Task},
    {"cancel_office_conversion", CommandKind::Quick},
    {"office_available", CommandKind::Quick},
    {"pdfa_available", CommandKind::Quick},
    {"convert_pdfa", CommandKind::Task},
    {"email_config", CommandKind::Quick},
    {"save_email_config", CommandKind::Quick},
    {"test_email_connection", CommandKind::Task},
    {"test_imap_connection", CommandKind::Task},
    {"send_pdf_email", CommandKind::Task},
    {"email_recipients", CommandKind::Quick},
    {"sent_email_history", CommandKind::Quick},
    {"business_contacts", CommandKind::Quick},
    {"save_business_contacts", CommandKind::Quick},
    {"export_business_contacts", CommandKind::Task},
    {"zip_share_status", CommandKind::Quick},
    {"pdf_share_status", CommandKind::Quick},
    {"save_zip_share_script", CommandKind::Task},
    {"verify_zip_share", CommandKind::Task},
    {"create_zip_share", CommandKind::Task},
    {"create_pdf_share", CommandKind::Task},
    {"check_for_updates", CommandKind::Task},
    {"download_app_update", CommandKind::Task},
    {"install_app_update", CommandKind::Task},
    {"resume_app_update", CommandKind::Task},
    {"repair_app_files", CommandKind::Task},
    {"has_pending_app_update", CommandKind::Quick},
    {"defer_app_update", CommandKind::Quick},
    {"inspect_tool_files", CommandKind::Task},
    {"office_component_status", CommandKind::Quick},
    {"install_office_component", CommandKind::Task},};

}  // namespace

CommandTable::CommandTable() {
  entries_.reserve(std::size(kCommands));
  for (const Row& row : kCommands) {
    std::string name = row.name;
    entries_.push_back({name, row.kind,
                        [name](CommandContext&) {
                          return CommandResult::fail("The command " + name + " is not available yet.");
                        },
                        ""});
  }
}

const CommandEntry* CommandTable::find(std::string_view name) const {
  for (const auto& e : entries_)
    if (e.name == name) return &e;
  return nullptr;
}

void CommandTable::set(std::string_view name, CommandHandler handler, std::string task_failure_code) {
  for (auto& e : entries_) {
    if (e.name == name) {
      e.handler = std::move(handler);
      e.task_failure_code = std::move(task_failure_code);
      return;
    }
  }
  throw std::logic_error("unknown command " + std::string(name));
}

}  // namespace zarvo
