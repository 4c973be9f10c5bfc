// zarvo-update-helper: the root side of an update's start. The desktop program starts it by its
// fixed path (through pkexec unless the program already runs as root) with the digest and size of
// the update executable it verified; the helper makes its own copy where no user can write, hashes
// that copy and starts it only when it is exactly the verified file. See helper_protocol.h.
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "src/platform/update_helper/detached_start.h"
#include "src/platform/update_helper/helper_protocol.h"
#include "src/platform/update_helper/verified_copy.h"

namespace {

using namespace zarvo::platform::update_helper;

bool is_digest(const std::string& text) {
  if (text.size() != 64) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

std::optional<std::uint64_t> decimal(const std::string& text) {
  if (text.empty() || text.size() > 19) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return value;
}

// pkexec names the user who asked in PKEXEC_UID; started directly, there is none to check against.
std::optional<uid_t> requesting_user() {
  const char* text = std::getenv("PKEXEC_UID");
  if (text == nullptr) return std::nullopt;
  auto value = decimal(text);
  if (!value || *value > UINT_MAX) return static_cast<uid_t>(-1);  // matches no file's owner
  return static_cast<uid_t>(*value);
}

}  // namespace

int main(int argc, char** argv) {
  // Nothing the starter left open reaches the update executable.
  ::close_range(3, ~0U, 0);
  if (argc < 4) return kBadArguments;
  const std::string digest = argv[1];
  const auto bytes = decimal(argv[2]);
  const std::string source = argv[3];
  if (!is_digest(digest) || !bytes || source.empty() || source.front() != '/') return kBadArguments;
  const std::vector<std::string> args(argv + 4, argv + argc);

  VerifiedCopy copy = make_verified_copy(source, digest, *bytes, requesting_user(), kCopyParent);
  if (copy.outcome == VerifiedCopy::Outcome::Refused) return kRefused;
  if (copy.outcome == VerifiedCopy::Outcome::CopyFailed) return kCopyFailed;
  return start_detached(copy.copy, args) ? kStarted : kStartFailed;
}
