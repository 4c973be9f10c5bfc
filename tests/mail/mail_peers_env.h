// The test peers of the network tests: the test PKI, a private dovecot and the aiosmtpd servers
// (mail_peers.py), started once for the test program and stopped at its end.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace zarvo::mail::test {

inline constexpr std::uint16_t kImapPort = 18301;
inline constexpr std::uint16_t kSmtpTlsAuth = 18310;
inline constexpr std::uint16_t kSmtpStartTlsAuth = 18311;
inline constexpr std::uint16_t kSmtpStartTlsOpen = 18312;
inline constexpr std::uint16_t kSmtpTlsOpen = 18313;
inline constexpr std::uint16_t kClosedPort = 18399;
// Scripted servers of single tests use 18320..18349.
inline constexpr const char* kPeerUser = "tester";
inline constexpr const char* kPeerPassword = "pa\"ss\\word 1";
// Its 64-character label makes the resolver refuse the name without asking any server.
inline constexpr const char* kUnknownHost =
    "zarvo-no-such-host-0123456789012345678901234567890123456789012345.invalid";

std::filesystem::path pki_dir();
std::filesystem::path smtp_capture_dir();

// Registers the environment with GoogleTest (call from a test file at static initialisation).
bool install_mail_peers();

}  // namespace zarvo::mail::test
