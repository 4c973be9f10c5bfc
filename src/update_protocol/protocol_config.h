// What the update protocol takes from outside: the verification key, the compiled update
// configuration, the clock and the roots of the registry and program-files layers. The shipped
// programs use production_protocol_config(); tests build their own object and pass it in.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace zarvo::update {

using Clock = std::function<std::uint64_t()>;

struct ProtocolConfig {
  std::string verification_key_pem;      // RSA public key, PEM public-key block
  std::string update_config_text;        // compiled UpdateConfig JSON text
  Clock clock;                           // whole seconds since 1970-01-01 UTC
  std::filesystem::path registry_root;   // root of the file-backed registry (HKEY_LOCAL_MACHINE)
  std::filesystem::path program_files_root;  // the program-files folder
};

// The compiled-in values: the maker's verification key, the update configuration, the system
// clock and the fixed platform roots.
ProtocolConfig production_protocol_config();

// The maker's RSA-3072 public key (624 characters) and the update configuration text (CRLF line
// ends, two-space indentation, one trailing CRLF).
extern const char kVerificationKeyPem[];
extern const char kUpdateConfigText[];

// The system clock in whole seconds since 1970-01-01 00:00:00 UTC; 0 before 1970.
std::uint64_t unix_time_now();

}  // namespace zarvo::update
