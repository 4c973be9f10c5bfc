// The temporary file a PDF save writes beside its target before it renames it into place:
// ".zarvo-pdf-<pid>-<counter>.tmp", created and locked as locked_temp.h says.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "src/lib/locked_temp.h"

namespace zarvo {

// Removes the abandoned temporary files from `folder`, then creates a new owner-only save
// temporary there under the next counter value (a name that is taken is passed over for the next
// value), and locks it. Answers the file, or nullopt with `error` set to the errno of the creation.
std::optional<LockedTemp> create_save_temp(const std::filesystem::path& folder, int& error);

// The next value the temporary save counter will hand out (it starts at 0 and counts every name a
// save takes for its temporary file).
std::uint64_t peek_pdf_save_counter();

}  // namespace zarvo
