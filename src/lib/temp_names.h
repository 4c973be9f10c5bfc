// The names of the temporary files that saves write beside their target before they move them into
// place. Stored files and other programs may rely on these exact forms:
//   ".zarvo-" + a random version-4 UUID (36 lower-case characters) + ".tmp"   write_file_atomic
//   ".zarvo-pdf-" + process id + "-" + save counter + ".tmp"                  PDF saves
//   ".zarvo-export-" + process id + "-" + nanoseconds since the epoch + ".tmp"  Office exports
// The numbers are written in decimal without leading zeros.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace zarvo {

std::string atomic_write_temp_name();
std::string pdf_save_temp_name(pid_t pid, std::uint64_t counter);
std::string export_temp_name();

// Whether `name` is exactly one of the three forms above; nothing else is ever taken for a
// temporary file of the program.
bool is_program_temp_name(std::string_view name);

}  // namespace zarvo
