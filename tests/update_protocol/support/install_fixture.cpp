#include "tests/update_protocol/support/install_fixture.h"

#include <filesystem>
#include <stdexcept>

#include "src/update_protocol/text_codec.h"

namespace zarvo::testing {

std::vector<std::uint8_t> utf16le(std::string_view text, bool with_nul) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::uint32_t cp;
    if (c < 0x80) {
      cp = c;
      i += 1;
    } else if ((c & 0xE0) == 0xC0) {
      cp = ((c & 0x1F) << 6) | (text[i + 1] & 0x3F);
      i += 2;
    } else {
      cp = ((c & 0x0F) << 12) | ((text[i + 1] & 0x3F) << 6) | (text[i + 2] & 0x3F);
      i += 3;
    }
    out.push_back(cp & 0xFF);
    out.push_back((cp >> 8) & 0xFF);
  }
  if (with_nul) {
    out.push_back(0);
    out.push_back(0);
  }
  return out;
}

InstallFixture::InstallFixture(std::string install_name) {
  program_files_ = scratch_ / "programs";
  registry_root_ = scratch_ / "registry";
  install_dir_ = program_files_ + "/" + install_name;
  std::filesystem::create_directories(install_dir_);
  std::filesystem::create_directories(registry_root_);
  set_install_location(1, install_dir_);
}

update::ProtocolConfig InstallFixture::config(std::uint64_t now) const {
  update::ProtocolConfig c = test_protocol_config(now);
  c.registry_root = registry_root_;
  c.program_files_root = program_files_;
  return c;
}

void InstallFixture::set_value(int key_index, std::string_view name, std::uint32_t type,
                               const std::vector<std::uint8_t>& data) const {
  auto key = registry().create_key(update::kUninstallKeys[key_index]);
  if (!key || !key->set_value(name, type, data)) throw std::runtime_error("registry write failed");
}

void InstallFixture::set_install_location(int key_index, std::string_view text) const {
  set_value(key_index, update::kInstallLocationValue, platform::kRegSz, utf16le(text));
}

std::string InstallFixture::display_version(int key_index) const {
  auto key = registry().open_key(update::kUninstallKeys[key_index], false);
  if (!key) return "";
  auto value = key->read_value("DisplayVersion", 1 << 20);
  if (!value) return "";
  std::vector<std::uint16_t> units(value->second.size() / 2);
  for (std::size_t i = 0; i < units.size(); ++i) units[i] = value->second[2 * i] | (value->second[2 * i + 1] << 8);
  std::string text = update::utf16le_to_utf8(units);
  while (!text.empty() && text.back() == '\0') text.pop_back();
  return text;
}

}  // namespace zarvo::testing
