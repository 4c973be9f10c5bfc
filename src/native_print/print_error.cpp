/*
 * Appends the system's message and code to a caller's text: "Unable to start print job" with
 * "Busy\n" and 5 gives "Unable to start print job: Busy (os error 5)".
 */
#include "src/native_print/print_error.h"

namespace zarvo {

std::string with_system_error(const std::string& text, const SystemError& error) {
  std::string message = error.message;
  while (!message.empty() && (message.back() == ' ' || message.back() == '\t' || message.back() == '\n' ||
                              message.back() == '\r' || message.back() == '\v' || message.back() == '\f'))
    message.pop_back();
  return text + ": " + message + " (os error " + std::to_string(error.code) + ")";
}

}  // namespace zarvo
