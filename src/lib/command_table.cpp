/*
 * Builds the command table from a constant list of names, kinds and declared arguments, and
 * answers lookups in it. The constructor gives each entry a default body that reads the declared
 * arguments and then fails; subsystems later replace that body through set. Dispatcher::invoke
 * looks an entry up with find, uses its kind to choose between running at once and submitting to
 * the pool, and run_command calls its handler. Pool tasks keep the entry's pointer and nothing
 * here locks, so bodies must be installed before calls are dispatched and the table must outlive
 * the tasks.
 */
#include "src/lib/command_table.h"

#include <stdexcept>

namespace zarvo {

namespace {

// The constant form of a CommandEntry, without handler, failure code or installed flag. Because it
// holds vectors, the list of rows is built at program start, so a CommandTable must not be a
// global of another source file: its constructor could run before the rows exist.
struct Row {
  const char* name;
  CommandKind kind;
  // The order matters: the default body reads in this order, so with several bad arguments the
  // first one listed is the one reported. An empty list reads nothing, which also lets a raw-body
  // call such as set_print_document get past the check.
  std::vector<ArgSpec> args;
};

// Every command of the page, in the order of the command reference. Quick commands run to
// completion on the UI thread; task commands run on the task pool.
const Row kCommands[] = {
    {"take_pending_pdf_paths", CommandKind::Quick, {}},
    {"quit_zarvo_pdf", CommandKind::Quick, {}},
    {"open_pdf_default_settings", CommandKind::Quick, {}},
    {"pdf_default_status", CommandKind::Task, {}},
    {"list_system_fonts", CommandKind::Task, {}},
    {"read_pdf_path", CommandKind::Task, {{"path", ArgType::Text, false}}},
    {"pick_pdf_paths", CommandKind::Task, {}},
    {"save_pdf_path", CommandKind::Task, {{"path", ArgType::Text, false}, {"bytes", ArgType::Bytes, false}}},
    {"save_pdf_as", CommandKind::Task, {{"suggestedName", ArgType::Text, false}, {"bytes", ArgType::Bytes, false}, {"protectedPaths", ArgType::TextList, true}}},
    {"save_export_as", CommandKind::Task, {{"suggestedName", ArgType::Text, false}, {"bytes", ArgType::Bytes, false}, {"protectedPaths", ArgType::TextList, true}}},
    {"open_result_folder", CommandKind::Task, {{"path", ArgType::Text, false}}},
    {"save_split_pdfs", CommandKind::Task, {{"files", ArgType::List, false}, {"folderName", ArgType::Text, false}}},
    {"save_converter_outputs", CommandKind::Task, {{"files", ArgType::List, false}, {"folderName", ArgType::Text, false}}},
    {"pick_converter_paths", CommandKind::Task, {{"images", ArgType::Bool, false}}},
    {"read_converter_path", CommandKind::Quick, {{"path", ArgType::Text, false}}},
    {"output_folder", CommandKind::Quick, {}},
    {"choose_output_folder", CommandKind::Task, {{"reset", ArgType::Bool, false}}},
    {"zip_inputs", CommandKind::Quick, {{"paths", ArgType::TextList, false}}},
    {"pick_zip_inputs", CommandKind::Task, {}},
    {"read_zip_input", CommandKind::Task, {{"path", ArgType::Text, false}}},
    {"save_zip_as", CommandKind::Task, {{"name", ArgType::Text, false}, {"bytes", ArgType::Bytes, false}}},
    {"open_native_reader", CommandKind::Task, {{"path", ArgType::Text, false}, {"expectedSha256", ArgType::Text, true}}},
    {"render_native_reader", CommandKind::Task, {{"request", ArgType::Record, false}}},
    {"cancel_native_reader", CommandKind::Quick, {{"requestId", ArgType::Text, false}}},
    {"close_native_reader", CommandKind::Quick, {{"token", ArgType::Text, false}}},
    {"native_printers", CommandKind::Task, {}},
    {"native_printer_capabilities", CommandKind::Task, {{"printer", ArgType::Text, false}}},
    {"native_print_layout", CommandKind::Task, {{"settings", ArgType::Record, false}}},
    {"native_printer_properties", CommandKind::Task, {{"settings", ArgType::Record, false}}},
    {"native_print_pdf", CommandKind::Task, {{"settings", ArgType::Record, false}}},
    {"cancel_native_print", CommandKind::Quick, {}},
    {"open_print_preview", CommandKind::Task, {{"bytes", ArgType::Bytes, true}, {"name", ArgType::Text, false}, {"theme", ArgType::Text, false}, {"language", ArgType::Text, true}, {"currentPage", ArgType::Number, true}}},
    {"set_print_document", CommandKind::Quick, {}},
    {"take_print_job", CommandKind::Quick, {}},
    {"print_document_info", CommandKind::Quick, {}},
    {"fail_print_document", CommandKind::Quick, {{"jobId", ArgType::Text, false}, {"error", ArgType::Text, false}}},
    {"close_print_preview", CommandKind::Quick, {}},
    {"set_print_preview_theme", CommandKind::Task, {{"theme", ArgType::Text, false}}},
    {"pick_html_paths", CommandKind::Task, {}},
    {"read_html_path", CommandKind::Task, {{"path", ArgType::Text, false}}},
    {"convert_html_pdf", CommandKind::Task, {{"jobId", ArgType::Text, false}, {"bytes", ArgType::Bytes, false}, {"sourcePath", ArgType::Text, true}, {"settings", ArgType::Record, false}}},
    {"cancel_html_conversion", CommandKind::Quick, {{"jobId", ArgType::Text, false}}},
    {"pick_office_paths", CommandKind::Task, {{"kind", ArgType::Text, false}}},
    {"read_office_path", CommandKind::Task, {{"path", ArgType::Text, false}}},
    {"convert_office_pdf", CommandKind::Task, {{"jobId", ArgType::Text, false}, {"name", ArgType::Text, false}, {"bytes", ArgType::Bytes, false}, {"excelSettings", ArgType::Record, true}}},
    {"cancel_office_conversion", CommandKind::Quick, {{"jobId", ArgType::Text, false}}},
    {"office_available", CommandKind::Quick, {}},
    {"pdfa_available", CommandKind::Quick, {}},
    {"convert_pdfa", CommandKind::Task, {{"jobId", ArgType::Text, false}, {"bytes", ArgType::Bytes, false}}},
    {"email_config", CommandKind::Quick, {}},
    {"save_email_config", CommandKind::Quick, {{"config", ArgType::Record, false}}},
    {"test_email_connection", CommandKind::Task, {}},
    {"test_imap_connection", CommandKind::Task, {}},
    {"send_pdf_email", CommandKind::Task, {{"draft", ArgType::Record, false}, {"filename", ArgType::Text, false}, {"pdf", ArgType::Bytes, true}, {"pdfPath", ArgType::Text, true}}},
    // The stored mail lists may be large files: they are read and written as tasks, so that no
    // other command waits for them.
    {"email_recipients", CommandKind::Task, {}},
    {"sent_email_history", CommandKind::Task, {}},
    {"business_contacts", CommandKind::Task, {}},
    {"save_business_contacts", CommandKind::Task, {{"contacts", ArgType::List, false}}},
    {"export_business_contacts", CommandKind::Task, {}},
    {"zip_share_status", CommandKind::Quick, {}},
    {"pdf_share_status", CommandKind::Quick, {}},
    {"save_zip_share_script", CommandKind::Task, {}},
    {"verify_zip_share", CommandKind::Task, {{"url", ArgType::Text, false}, {"key", ArgType::Text, false}}},
    {"create_zip_share", CommandKind::Task, {{"name", ArgType::Text, false}, {"bytes", ArgType::Bytes, false}, {"password", ArgType::Text, false}}},
    {"create_pdf_share", CommandKind::Task, {{"name", ArgType::Text, false}, {"bytes", ArgType::Bytes, false}, {"password", ArgType::Text, false}}},
    {"check_for_updates", CommandKind::Task, {}},
    {"download_app_update", CommandKind::Task, {{"forceFull", ArgType::Bool, true}}},
    {"install_app_update", CommandKind::Task, {}},
    {"resume_app_update", CommandKind::Task, {}},
    {"repair_app_files", CommandKind::Task, {}},
    {"has_pending_app_update", CommandKind::Quick, {}},
    {"defer_app_update", CommandKind::Quick, {}},
    {"inspect_tool_files", CommandKind::Task, {}},
    {"office_component_status", CommandKind::Quick, {}},
    {"install_office_component", CommandKind::Task, {}},
};

}  // namespace

// Reads for the checks alone: values are thrown away and the ArgError of a failing reader goes
// through to run_command, which words the answer. A body that reads its own arguments should not
// call this first, because reading a byte argument can move its blob out of the call.
void read_declared_args(Args& args, const std::vector<ArgSpec>& specs) {
  for (const ArgSpec& a : specs) {
    switch (a.type) {
      // The casts to void give both branches one type, since the optional and required readers
      // return different types.
      case ArgType::Text: a.optional ? (void)args.opt_text(a.name) : (void)args.text(a.name); break;
      case ArgType::Bool: a.optional ? (void)args.opt_boolean(a.name) : (void)args.boolean(a.name); break;
      case ArgType::Number: a.optional ? (void)args.opt_number(a.name) : (void)args.number(a.name); break;
      case ArgType::Bytes: a.optional ? (void)args.opt_bytes(a.name) : (void)args.bytes(a.name); break;
      case ArgType::TextList: a.optional ? (void)args.opt_text_list(a.name) : (void)args.text_list(a.name); break;
      case ArgType::List: {
        // A null pointer here means an optional argument that is missing or null, which passes. A
        // required one goes through value(), which throws when the key is missing, so its pointer
        // is never null.
        const Json* v = a.optional ? args.opt_value(a.name) : &args.value(a.name);
        // Only the outer shape is checked. For save_split_pdfs, a "files" object fails here, while
        // an array with malformed elements passes, as the elements are left to the body.
        if (v && !v->is_array()) throw ArgError(a.name, "invalid type: expected a sequence");
        break;
      }
      case ArgType::Record: {
        const Json* v = a.optional ? args.opt_value(a.name) : &args.value(a.name);
        // As with lists, the fields inside the record are not looked at.
        if (v && !v->is_object()) throw ArgError(a.name, "invalid type: expected a map");
        break;
      }
    }
  }
}

// Entries are created here and nowhere else; set only changes them in place. The vector therefore
// never reallocates afterwards, and pointers from find stay valid as long as the table does.
CommandTable::CommandTable() {
  entries_.reserve(std::size(kCommands));
  for (const Row& row : kCommands) {
    // Local copies for the lambda to capture by value, since the handler lives on after this loop
    // pass.
    std::string name = row.name;
    std::vector<ArgSpec> args = row.args;
    // The empty string is the task failure code, and installed is left out so that it keeps its
    // default of false.
    entries_.push_back({name, row.kind,
                        [name, args](CommandContext& ctx) {
                          // Arguments come before the missing body: read_pdf_path called without
                          // "path" answers the argument failure for "path", and only a call with
                          // good arguments gets the message below.
                          read_declared_args(ctx.args, args);
                          return CommandResult::fail("The command " + name + " has no body in this program.");
                        },
                        "", row.args});
  }
}

// A linear search that answers null for an unknown name; the dispatcher turns that into a false
// return without responding.
const CommandEntry* CommandTable::find(std::string_view name) const {
  for (const auto& e : entries_)
    if (e.name == name) return &e;
  return nullptr;
}

// Replaces the handler and failure code but keeps the kind and declared arguments from the list.
// The declared-argument check goes away with the default body, so the new handler must read and
// check what it needs. Setting a name again overwrites the earlier body.
void CommandTable::set(std::string_view name, CommandHandler handler, std::string task_failure_code) {
  for (auto& e : entries_) {
    if (e.name == name) {
      e.handler = std::move(handler);
      // Replaced on every call, so leaving the parameter out clears an earlier code and abnormal
      // ends answer the exception's own text.
      e.task_failure_code = std::move(task_failure_code);
      e.installed = true;
      return;
    }
  }
  // A name missing from the list is a programming error, so it stops registration instead of
  // adding an entry without kind or arguments.
  throw std::logic_error("unknown command " + std::string(name));
}

}  // namespace zarvo
