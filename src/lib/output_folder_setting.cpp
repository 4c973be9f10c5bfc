/*
 * Turns the stored folder text into the folder that dialogs open in. Reading the setting separates
 * "nothing stored" from "cannot be read", and the fallback to Downloads is applied afterwards, on
 * each call. The status path lets read errors through to its caller, while the dialog path
 * swallows them.
 */
#include "src/lib/output_folder_setting.h"

#include <sys/stat.h>

#include <cerrno>
#include <stdexcept>

#include "src/lib/file_io.h"
#include "src/lib/storage.h"
#include "src/platform/known_folders.h"

namespace zarvo {

namespace {

// The setting is one path; anything larger is not a setting this program wrote.
constexpr std::uint64_t kSettingLimit = 1 << 20;

bool is_existing_directory(const std::filesystem::path& p) {
  // c_str() ends at the first NUL, so without this test stat would check a shorter path than the
  // one stored.
  if (p.empty() || has_nul(p.native())) return false;
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::optional<std::filesystem::path> read_output_folder_setting() {
  std::filesystem::path file = app_data_file(kOutputFolderFile);  // throws StorageError with its text
  FileRead read = read_regular_file(file.native(), kSettingLimit);
  // A missing file is the normal state without a custom folder; any other read error throws.
  if (read.error == ENOENT) return std::nullopt;
  if (read.error) throw std::runtime_error(file_error_text(read.error));
  if (read.over_limit) throw std::runtime_error(system_error_text(EFBIG));
  std::string text(read.bytes.begin(), read.bytes.end());
  if (!is_valid_utf8(text)) throw std::runtime_error("stream did not contain valid UTF-8");
  if (text.empty()) return std::nullopt;
  // The text is not trimmed, so a trailing newline would become part of the folder name.
  return std::filesystem::path(text);
}

std::optional<std::filesystem::path> effective_output_folder(const std::optional<std::filesystem::path>& stored) {
  if (stored && is_existing_directory(*stored)) return stored;
  std::filesystem::path downloads = platform::downloads_folder();
  if (is_existing_directory(downloads)) return downloads;
  return std::nullopt;
}

OutputFolderInfo output_folder_status() {
  std::optional<std::filesystem::path> stored = read_output_folder_setting();
  // customized tells only that a folder is stored: if it has since been deleted, path is Downloads
  // and customized is still true.
  return {effective_output_folder(stored), stored.has_value()};
}

OrderedJson to_json(const OutputFolderInfo& info) {
  OrderedJson j;
  j["path"] = info.path ? OrderedJson(path_text(*info.path)) : OrderedJson(nullptr);
  j["customized"] = info.customized;
  return j;
}

OutputFolderDialog output_folder_dialog() {
  std::optional<std::filesystem::path> stored;
  try {
    stored = read_output_folder_setting();
  } catch (const std::exception&) {
    stored.reset();
  }
  return {effective_output_folder(stored)};
}

}  // namespace zarvo
