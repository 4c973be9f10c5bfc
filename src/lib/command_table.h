// The table of every command the page can call.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/lib/command.h"

namespace zarvo {

enum class CommandKind { Quick, Task };

// The page arguments a command reads, as the command reference lists them.
enum class ArgType { Text, Bool, Number, Bytes, TextList, List, Record };
struct ArgSpec {
  std::string name;
  ArgType type;
  bool optional;
};

// Reads every declared argument in order, throwing ArgError at the first that fails.
void read_declared_args(Args& args, const std::vector<ArgSpec>& specs);

struct CommandEntry {
  std::string name;
  CommandKind kind;
  CommandHandler handler;
  // The text answered when a task's work ends abnormally; empty means the failure's own text.
  std::string task_failure_code;
  std::vector<ArgSpec> args;  // the page arguments, in reading order
  bool installed = false;     // a subsystem has put its body in place
};

class CommandTable {
 public:
  CommandTable();  // all commands, each failing until its subsystem installs its body

  const CommandEntry* find(std::string_view name) const;  // exact, case-sensitive match
  // Installs the body of a command of the table; the name must be one of them.
  void set(std::string_view name, CommandHandler handler, std::string task_failure_code = "");
  const std::vector<CommandEntry>& entries() const { return entries_; }

 private:
  std::vector<CommandEntry> entries_;
};

// Each subsystem installs the bodies of its commands (defined in the subsystem's own folder).
void register_core_commands(CommandTable& table);        // src/lib: files, fonts, outputs, start-up paths
void register_print_window_commands(CommandTable& table);  // src/lib: the print window and document
void register_sharing_settings_commands(CommandTable& table);  // src/sharing_settings
void register_default_pdf_commands(CommandTable& table);  // src/default_pdf
void register_native_print_commands(CommandTable& table);  // src/native_print
void register_conversion_commands(CommandTable& table);  // src/conversion
void register_mail_commands(CommandTable& table);        // mail/
void register_zip_share_commands(CommandTable& table);   // src/zip_share
void register_update_commands(CommandTable& table);      // src/updates, src/components, src/integrity
void register_native_commands(CommandTable& table);      // src/native_print
void register_native_reader_commands(CommandTable& table);  // src/native_reader

}  // namespace zarvo
