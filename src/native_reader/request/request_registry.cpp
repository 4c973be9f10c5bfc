/*
 * Maps each request id to a cancel flag shared with the render itself. A render is registered
 * under its id, cancel_reader_request may set the flag meanwhile, and the worker removes the entry
 * before it sends the reply.
 */
#include "src/native_reader/request/request_registry.h"

#include <map>

#include "src/lib/managed_states.h"
#include "src/native_reader/reader_codes.h"

namespace zarvo::native_reader {

namespace {

using Registry = Guarded<std::map<std::string, RenderCancelFlag>>;

// Created once, on first use, also when several threads come at once; kept until the process ends.
Registry& registry() {
  static Registry* r = new Registry();
  return *r;
}

}  // namespace

std::optional<std::string> register_render_request(const std::string& request_id, const RenderCancelFlag& flag) {
  try {
    // The lock is held from the checks to the insertion, so two callers cannot both take the last
    // place or the same id.
    auto entries = registry().lock();
    if (entries->size() >= kMaxRendersInFlight) return std::string(kBusy);
    if (entries->count(request_id)) return std::string(kBusy);
    entries->emplace(request_id, flag);
    return std::nullopt;
  } catch (const PoisonedLock&) {
    return std::string(kBusy);
  }
}

void cancel_reader_request(const std::string& request_id) {
  try {
    auto entries = registry().lock();
    auto it = entries->find(request_id);
    // This interrupts nothing by itself: the worker reads the flag before it draws and again
    // afterwards.
    if (it != entries->end()) it->second->store(true);
  } catch (const PoisonedLock&) {
  }
}

void remove_render_request(const std::string& request_id, const RenderCancelFlag& flag) {
  try {
    auto entries = registry().lock();
    auto it = entries->find(request_id);
    // Compares the pointers, not the flags' values.
    if (it != entries->end() && it->second == flag) entries->erase(it);
  } catch (const PoisonedLock&) {
  }
}

std::size_t registered_render_requests() {
  try {
    return registry().lock()->size();
  } catch (const PoisonedLock&) {
    return 0;
  }
}

}  // namespace zarvo::native_reader
