/*
 * Names the temporary files of PDF saves from the process id and a process-wide atomic counter, so
 * concurrent saves never share a name.
 */
#include "src/lib/pdf_save_temp.h"

#include <unistd.h>

#include <atomic>

#include "src/lib/temp_names.h"

namespace zarvo {

namespace {
std::atomic<std::uint64_t> g_save_counter{0};
}  // namespace

std::uint64_t peek_pdf_save_counter() { return g_save_counter.load(); }

std::optional<LockedTemp> create_save_temp(const std::filesystem::path& folder, int& error) {
  // The name comes from a callback, so each retry draws a fresh counter value.
  return create_locked_temp(
      folder, [] { return pdf_save_temp_name(::getpid(), g_save_counter.fetch_add(1)); }, error);
}

}  // namespace zarvo
