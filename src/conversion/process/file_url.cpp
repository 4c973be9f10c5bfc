#include "src/conversion/process/file_url.h"

namespace zarvo {

// Written by hand rather than with a URL library: the set of bytes kept as they are is fixed (the
// office suite must see exactly this form), and the libraries at hand keep a wider set.
std::string path_to_file_url(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(folder, ec);
  const std::string& text = ec ? folder.native() : absolute.native();
  static const char kHex[] = "0123456789ABCDEF";
  std::string url = "file://";
  if (text.empty() || text.front() != '/') url += '/';
  for (unsigned char c : text) {
    bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                c == '_' || c == '~' || c == ':' || c == '.' || c == '/';
    if (keep) {
      url += static_cast<char>(c);
    } else {
      url += '%';
      url += kHex[c >> 4];
      url += kHex[c & 0x0F];
    }
  }
  return url;
}

}  // namespace zarvo
