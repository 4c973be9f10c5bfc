/*
 * Turns error codes and exceptions into display text, with the system's number added where there
 * is one.
 */
#include "src/conversion/process/io_error.h"

#include <cerrno>

namespace zarvo {

std::string io_error_text(const std::error_code& error) {
  // Code 2 on Linux, for example, gives "No such file or directory (os error 2)".
  if (error.category() == std::system_category() || error.category() == std::generic_category())
    return std::system_category().message(error.value()) + " (os error " + std::to_string(error.value()) + ")";
  return error.message();
}

std::string io_error_text(const std::exception& error) {
  if (auto* system = dynamic_cast<const std::system_error*>(&error)) return io_error_text(system->code());
  return error.what();
}

// Call it right after the failed call, before another can change errno.
std::string last_os_error_text() { return io_error_text(std::error_code(errno, std::system_category())); }

}  // namespace zarvo
