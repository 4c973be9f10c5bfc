/*
 * Takes a batch of named file contents from a command's arguments and stores it in a newly created
 * folder. The arguments are read first, then the user picks the parent folder, and only then are
 * names and contents checked and written. No folder is created until every output has passed the
 * check. If a write fails, the files already written and the folder are removed again, so the
 * caller gets either the new folder's path or an error text.
 */
#include "src/lib/batch_outputs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <glib.h>
#include <unicode/uchar.h>

#include <cerrno>

#include "src/lib/file_io.h"
#include "src/lib/office_package.h"
#include "src/lib/output_folder_setting.h"
#include "src/lib/text_rules.h"
#include "src/lib/ui_dialogs.h"

namespace zarvo {

// Accepts both shapes per item, keeps the order of the list, and reports every fault under the key
// of the whole argument. A binary part is moved out of the call by bytes_of, so the same argument
// should be read just once.
std::vector<SplitOutput> read_split_outputs(Args& args, const std::string& key) {
  const Json& list = args.value(key);
  if (!list.is_array()) throw ArgError(key, "invalid type: " + std::string(list.type_name()) + ", expected a sequence");
  std::vector<SplitOutput> out;
  out.reserve(list.size());
  for (const Json& item : list) {
    const Json* name = nullptr;
    const Json* bytes = nullptr;
    if (item.is_object()) {
      auto n = item.find("name");
      auto b = item.find("bytes");
      if (n == item.end()) throw ArgError(key, "missing field `name`");
      if (b == item.end()) throw ArgError(key, "missing field `bytes`");
      name = &*n;
      bytes = &*b;
    } else if (item.is_array()) {
      if (item.size() != 2)
        throw ArgError(key, "invalid length " + std::to_string(item.size()) + ", expected struct SplitOutput with 2 elements");
      name = &item[0];
      bytes = &item[1];
    } else {
      throw ArgError(key, "invalid type: " + std::string(item.type_name()) + ", expected struct SplitOutput");
    }
    if (!name->is_string())
      throw ArgError(key, "invalid type: " + std::string(name->type_name()) + ", expected a string");
    out.push_back({name->get<std::string>(), args.bytes_of(*bytes, key)});
  }
  return out;
}

// Works on characters, not bytes, and copies the kept ones unchanged: "Q1/2024: été" becomes
// "Q1_2024_ été". The result is empty only for an empty text, since unwanted characters are
// replaced rather than dropped.
std::string clean_folder_name(const std::string& text) {
  std::string out;
  const char* p = text.c_str();
  const char* end = p + text.size();
  for (int count = 0; p < end && count < 80; ++count) {
    gunichar c = g_utf8_get_char_validated(p, end - p);
    const char* next;
    if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
      c = 0xFFFD;  // not reachable for JSON text; one replacement per bad byte
      next = p + 1;
    } else {
      next = g_utf8_next_char(p);
    }
    const int8_t type = u_charType(static_cast<UChar32>(c));
    bool keep = u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC) || type == U_DECIMAL_DIGIT_NUMBER ||
                type == U_LETTER_NUMBER || type == U_OTHER_NUMBER || c == ' ' || c == '-' || c == '_';
    if (keep && c != 0xFFFD)
      out.append(p, next);
    else
      out += '_';
    p = next;
  }
  return out;
}

// Tests the name first and the content last. Separators and ':' are refused, so the name cannot
// lead out of the folder it is later joined to.
bool is_valid_output_file(const SplitOutput& output, bool allow_other_kinds) {
  const std::string& name = output.name;
  if (name.empty()) return false;
  if (name.find_first_of("/:\\") != std::string::npos) return false;
  // Must come before the loop, because the GLib functions used there require valid UTF-8.
  if (!is_valid_utf8(name)) return false;
  for (const char* p = name.c_str(); *p; p = g_utf8_next_char(p)) {
    gunichar c = g_utf8_get_char(p);
    if (c <= 0x1F || (c >= 0x7F && c <= 0x9F)) return false;
  }
  // The loop above stops at the first NUL, so one in the middle of the name needs this separate
  // test.
  if (has_nul(name)) return false;
  const char last = name.back();
  // The test for a final dot also refuses the names "." and "..".
  if (last == ' ' || last == '.') return false;
  const Bytes& b = output.bytes;
  if (ascii_iends_with(name, ".pdf"))
    return b.size() >= 5 && b[0] == '%' && b[1] == 'P' && b[2] == 'D' && b[3] == 'F' && b[4] == '-';
  // From here on the ending is not .pdf, which is acceptable only when the caller allows other
  // kinds.
  if (!allow_other_kinds) return false;
  if (office_package_matches_name(name, b)) return true;
  static const std::uint8_t kPng[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  if (ascii_iends_with(name, ".png")) return b.size() >= 8 && std::equal(kPng, kPng + 8, b.begin());
  if (ascii_iends_with(name, ".jpg")) return b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF;
  return false;
}

std::variant<std::filesystem::path, std::string> write_outputs_to_new_folder(
    const std::filesystem::path& parent, const std::string& folder_name, const std::vector<SplitOutput>& outputs,
    bool allow_other_kinds) {
  if (outputs.empty()) return std::string("No PDF outputs");
  for (const SplitOutput& o : outputs)
    if (!is_valid_output_file(o, allow_other_kinds)) return std::string("Invalid converter output");
  if (has_nul(parent.native())) return std::string(kNulInPathText);

  std::string name = clean_folder_name(folder_name);
  if (name.empty()) name = "PDF-split";

  // Creating the folder is the test for a free name, so two saves never share a folder.
  std::filesystem::path folder;
  // Tries the plain name, then "name-1" up to "name-9999", which makes 10,000 candidates.
  for (int i = 0; i <= 9999; ++i) {
    std::filesystem::path candidate = parent / (i == 0 ? name : name + "-" + std::to_string(i));
    if (::mkdir(candidate.c_str(), 0777) == 0) {
      folder = candidate;
      break;
    }
    // Only a taken name is worth another number; any other error, such as a missing permission,
    // ends the search at once.
    if (errno != EEXIST) return system_error_text(errno);
  }
  if (folder.empty()) return std::string("Unable to create output folder");

  std::vector<std::filesystem::path> written;
  for (const SplitOutput& o : outputs) {
    std::filesystem::path file = folder / o.name;
    int err = write_new_file(file, o.bytes, 0666);
    if (err) {
      // The error code was stored before this cleanup, so failures of unlink or rmdir cannot
      // change the reported cause. rmdir removes the folder only if it is empty.
      for (const auto& f : written) ::unlink(f.c_str());
      ::rmdir(folder.c_str());
      return system_error_text(err);
    }
    written.push_back(file);
  }
  // The new files are entries of the folder, and the folder itself is an entry of its parent, so
  // both are synced once all files are written.
  sync_folder(folder);
  sync_folder(parent);
  return folder;
}

CommandResult save_outputs_into_new_folder(CommandContext& ctx, const std::string& dialog_title,
                                           bool allow_other_kinds) {
  // Reading the arguments before the dialog opens means that a malformed call fails without asking
  // the user for a folder.
  std::vector<SplitOutput> files = read_split_outputs(ctx.args, "files");
  std::string folder_name = ctx.args.text("folderName");
  FolderDialogRequest request = output_folder_dialog().folder(dialog_title);
  std::optional<std::filesystem::path> parent = show_folder_dialog(ctx.app, request);
  // Cancelling the dialog is no error: the command succeeds with null.
  if (!parent) return CommandResult::ok(nullptr);
  auto result = write_outputs_to_new_folder(*parent, folder_name, files, allow_other_kinds);
  if (auto* error = std::get_if<std::string>(&result)) return CommandResult::fail(*error);
  return CommandResult::ok(path_text(std::get<std::filesystem::path>(result)));
}

}  // namespace zarvo
