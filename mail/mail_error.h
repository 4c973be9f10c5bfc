// The one failure type of the mail subsystem: its text is the message the page shows.
#pragma once

#include <stdexcept>
#include <string>

namespace zarvo::mail {

struct MailError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace zarvo::mail
