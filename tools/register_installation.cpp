// Writes the uninstall record of an installation into the file-backed registry, as an installer
// does: "InstallLocation" (the program folder), "DisplayVersion" and "DisplayName", each REG_SZ as
// UTF-16 with its terminating NUL, under the "Zarvo PDF" uninstall key. Run by the install step.
// Usage: register_installation REGISTRY_ROOT INSTALL_LOCATION VERSION
#include <iostream>
#include <string>
#include <vector>

#include "src/platform/registry.h"
#include "src/update_protocol/installation.h"

namespace {

// UTF-16LE of a UTF-8 text, with a terminating NUL unit.
std::vector<std::uint8_t> utf16le(const std::string& text) {
  std::vector<std::uint8_t> out;
  auto unit = [&out](std::uint32_t u) {
    out.push_back(u & 0xFF);
    out.push_back((u >> 8) & 0xFF);
  };
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::uint32_t cp = c;
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    if (extra) cp = c & (0x3F >> extra);
    for (int k = 1; k <= extra && i + k < text.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    i += 1 + extra;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      unit(0xD800 | (cp >> 10));
      unit(0xDC00 | (cp & 0x3FF));
    } else {
      unit(cp);
    }
  }
  unit(0);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: register_installation REGISTRY_ROOT INSTALL_LOCATION VERSION\n";
    return 2;
  }
  const zarvo::platform::Registry registry(argv[1]);
  // kUninstallKeys[1] is the released product's key; [0] belongs to preview installations.
  auto key = registry.create_key(zarvo::update::kUninstallKeys[1]);
  if (!key || !key->set_value(zarvo::update::kInstallLocationValue, zarvo::platform::kRegSz, utf16le(argv[2])) ||
      !key->set_value("DisplayVersion", zarvo::platform::kRegSz, utf16le(argv[3])) ||
      !key->set_value("DisplayName", zarvo::platform::kRegSz, utf16le("Zarvo PDF")) || !key->flush()) {
    std::cerr << "register_installation: cannot write the uninstall record below " << argv[1] << "\n";
    return 1;
  }
  return 0;
}
