// Failures of the printing work: one message text that the command answers unchanged.
#pragma once

#include <stdexcept>
#include <string>

namespace zarvo {

struct PrintError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A failure of the print system: its message with trailing white space removed and its code.
struct SystemError {
  std::string message;
  long code = 0;
};

// "TEXT: MESSAGE (os error CODE)".
std::string with_system_error(const std::string& text, const SystemError& error);

}  // namespace zarvo
