/*
 * Keeps one shared print system behind a mutex, created on first request; callers hold a shared
 * pointer, so a replacement does not destroy a system still in use.
 */
#include "src/native_print/print_system.h"

#include <mutex>

#include "src/native_print/cups_print_system.h"

namespace zarvo {

namespace {
std::mutex g_system_mu;
std::shared_ptr<PrintSystem> g_system;
}  // namespace

std::shared_ptr<PrintSystem> print_system() {
  std::lock_guard<std::mutex> lk(g_system_mu);
  if (!g_system) g_system = std::make_shared<CupsPrintSystem>();
  return g_system;
}

// After null is set, the next request creates the CUPS system again.
void set_print_system(std::shared_ptr<PrintSystem> system) {
  std::lock_guard<std::mutex> lk(g_system_mu);
  g_system = std::move(system);
}

}  // namespace zarvo
