/*
 * Selects the PDFs and images among the given paths and describes them for the page.
 * list_zip_inputs asks zip_input_item about each path, which tests the extension before touching
 * the disk. A rejected path is dropped without notice, so the result can be shorter than the
 * input.
 */
#include "src/sharing_settings/zip_input_files.h"

#include <sys/stat.h>

#include "src/lib/file_io.h"
#include "src/lib/text_rules.h"

namespace zarvo {

OrderedJson to_json(const ZipInputItem& item) {
  OrderedJson j;
  j["path"] = item.path;
  j["name"] = item.name;
  j["size"] = item.size;
  return j;
}

bool is_zip_input_extension(const std::string& path) {
  static const char* const kExtensions[] = {"pdf", "jpg", "jpeg", "png", "webp", "gif",
                                            "bmp", "tif", "tiff", "heic", "avif"};
  std::string ext = path_extension(path);
  if (ext.empty() || !is_valid_utf8(ext)) return false;
  ext = ascii_lower(ext);
  for (const char* e : kExtensions)
    if (ext == e) return true;
  return false;
}

std::optional<ZipInputItem> zip_input_item(const std::string& path) {
  // An embedded NUL would end the c_str() text early, so stat would look at a shorter path than
  // the one whose extension was tested.
  if (!is_zip_input_extension(path) || has_nul(path)) return std::nullopt;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return ZipInputItem{path, lossy_text(last_component(path)), static_cast<std::uint64_t>(st.st_size)};
}

std::vector<ZipInputItem> list_zip_inputs(const std::vector<std::string>& paths) {
  std::vector<ZipInputItem> out;
  for (const std::string& p : paths)
    if (auto item = zip_input_item(p)) out.push_back(std::move(*item));
  return out;
}

}  // namespace zarvo
