// Batches of output files saved into a new folder inside a folder the user picks.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "src/lib/command.h"

namespace zarvo {

// One output file of a batch: a bare file name and its whole content.
struct SplitOutput {
  std::string name;
  Bytes bytes;
};

// Reads the `files` argument: a list of {name, bytes} objects, or [name, bytes] pairs.
std::vector<SplitOutput> read_split_outputs(Args& args, const std::string& key);

// Keeps letters and digits (Unicode Alphabetic property, or a numeric category), space, '-' and
// '_' of the first 80 characters and turns every other character into '_'.
std::string clean_folder_name(const std::string& text);

// The name is a bare, printable file name whose content matches its ending: "%PDF-" for .pdf;
// with `allow_other_kinds` also an Office package of its kind, a PNG or a JPEG (.jpg).
bool is_valid_output_file(const SplitOutput& output, bool allow_other_kinds);

// Checks every output, creates a new folder inside `parent` named after `folder_name` (numbered
// when taken) and writes every output into it. A failure removes what was written.
// Answers the new folder, or the error text.
std::variant<std::filesystem::path, std::string> write_outputs_to_new_folder(
    const std::filesystem::path& parent, const std::string& folder_name, const std::vector<SplitOutput>& outputs,
    bool allow_other_kinds);

// The body shared by save_split_pdfs and save_converter_outputs.
CommandResult save_outputs_into_new_folder(CommandContext& ctx, const std::string& dialog_title,
                                           bool allow_other_kinds);

}  // namespace zarvo
