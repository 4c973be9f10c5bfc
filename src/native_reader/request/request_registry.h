// The renders in flight, process-wide: requestId -> that request's cancel flag, at most 128.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

namespace zarvo::native_reader {

// One per render request; only ever set to true.
using RenderCancelFlag = std::shared_ptr<std::atomic<bool>>;

inline constexpr std::size_t kMaxRendersInFlight = 128;

// Registers the request; "NATIVE_READER_BUSY" when 128 are registered, the id is already
// registered (that entry stays as it is), or the registry's lock is poisoned.
std::optional<std::string> register_render_request(const std::string& request_id, const RenderCancelFlag& flag);

// Sets the cancel flag of the registered request with this id; the entry stays. Unknown ids and a
// poisoned lock change nothing.
void cancel_reader_request(const std::string& request_id);

// Removes the entry of this id when it still holds this request's own flag. A request that was
// given up cannot remove the entry of a newer request that reuses its id.
void remove_render_request(const std::string& request_id, const RenderCancelFlag& flag);

// How many renders are registered (0 when the lock is poisoned).
std::size_t registered_render_requests();

}  // namespace zarvo::native_reader
