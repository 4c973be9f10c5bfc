/*
 * Supplies the values the shipped programs run the update protocol with.
 * production_protocol_config copies the key and configuration texts into a fresh ProtocolConfig,
 * so changing one object leaves the constants and other objects alone. Nothing is parsed or
 * resolved here; the roots are stored as given, and validate_installation resolves the
 * program-files root when it runs.
 */
#include "src/update_protocol/protocol_config.h"

#include <chrono>

#include "src/platform/program_files.h"
#include "src/platform/registry.h"

namespace zarvo::update {

// The public half of the maker's update signing key. Tokens signed with any other key are refused.
const char kVerificationKeyPem[] =
    "-----BEGIN PUBLIC KEY-----\n"
    "MIIBojANBgkqhkiG9w0BAQEFAAOCAY8AMIIBigKCAYEAvymo8FVgrtGS2fHl8go0\n"
    "jWgDiN24yXDXVgg7DqzkokrNFcsG6z/nUYfdiG6YpiCvivObwMwTQBxUiNJ8iF3Q\n"
    "KRRjQupIYDk3bcmgdI2BpzroBdegMhXW2GmYPHJkl52uyPuO+iYNzrf9hRnd7eWY\n"
    "70M5P/va7gw7DNtUXduWwFklCtXi9/qpS7y2JaCHy7EpVVa3MCPAuAWu/MxD4pGh\n"
    "6To99l/n3IukYW7VgRsL7OIV49qo+mG80l17cXOE83aIT1i3joNLCsiVRFmReDyB\n"
    "HFPS2XUG7Orxn9XdUMvurOAz4paFYl+g01Dzo0gf2Kb8qnnYtxlrRO+rBXHF7mDE\n"
    "n/lbE7mC5lbGaK756caxa3QZkiySpo9+njR9F6555gudFTGtmCVHRDce7UZkAIIq\n"
    "VXiboFB2G8IG09axcZPhF3dnChL2NgC48dnWLzEqAZDOGuORBxbYBZ3yN65bR8E7\n"
    "HMv1LfKRZ2FgecutjsHPXTJu4W0H3AsEUFV4n6qwR8K9AgMBAAE=\n"
    "-----END PUBLIC KEY-----";

const char kUpdateConfigText[] =
    "{\r\n"
    "  \"manifestUrl\": \"https://updates.zarvo-pdf.example/zarurOZI/update/latest.jwt\",\r\n"
    "  \"environment\": \"development\",\r\n"
    "  \"channel\": \"preview\"\r\n"
    "}\r\n";

std::uint64_t unix_time_now() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
  // Clamped before the cast, since -1 would otherwise become 18446744073709551615.
  return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

ProtocolConfig production_protocol_config() {
  ProtocolConfig config;
  config.verification_key_pem = kVerificationKeyPem;
  config.update_config_text = kUpdateConfigText;
  // The function itself is stored, not a time, so every call of the clock reads the system time
  // anew.
  config.clock = unix_time_now;
  config.registry_root = platform::kRegistryRoot;
  config.program_files_root = platform::kProgramFilesFolder;
  return config;
}

}  // namespace zarvo::update
