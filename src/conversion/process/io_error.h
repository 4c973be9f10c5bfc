// Display text of a file-system or process error.
#pragma once

#include <exception>
#include <string>
#include <system_error>

namespace zarvo {

// An error the operating system reported: its message, then " (os error N)". Any other error: its
// own message.
std::string io_error_text(const std::error_code& error);
std::string io_error_text(const std::exception& error);

// The text of the current errno.
std::string last_os_error_text();

}  // namespace zarvo
