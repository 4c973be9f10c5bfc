// A test certificate authority made at test time: a CA, a server certificate of that CA for
// localhost and 127.0.0.1, and a certificate for the same names from a second CA that no test trusts.
#pragma once

#include <string>

namespace zarvo::testing {

struct TestPki {
  std::string ca_cert;        // the trusted test CA (PEM)
  std::string server_cert;    // localhost / 127.0.0.1, signed by the test CA
  std::string server_key;
  std::string rogue_cert;     // the same names, signed by an untrusted CA
  std::string rogue_key;
};

// Writes the files into `dir` (made beforehand) and answers their paths.
TestPki make_test_pki(const std::string& dir);

}  // namespace zarvo::testing
