// Starts the mail peers around every test of this program.
#include "tests/mail/mail_peers_env.h"

namespace {
[[maybe_unused]] const bool kPeersInstalled = zarvo::mail::test::install_mail_peers();
}
