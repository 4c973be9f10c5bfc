// The one failure type of the share links: its text is the message the page shows unchanged.
#pragma once

#include <stdexcept>

namespace zarvo::share {

struct ShareError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace zarvo::share
