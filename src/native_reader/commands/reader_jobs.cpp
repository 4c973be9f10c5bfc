/*
 * Each job posts a message to the worker and blocks on a reply slot until the answer or the
 * deadline comes. Failures come back as reader errors in the reply, not as exceptions. A render
 * also shares a cancel flag with the request registry, so it has to be registered before it is
 * posted and cleaned up when it fails.
 */
#include "src/native_reader/commands/reader_jobs.h"

#include <memory>

#include "src/native_reader/reader_codes.h"

namespace zarvo::native_reader {

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

OpenReply open_native_reader_job(const std::string& path, const std::optional<std::string>& expected_sha256) {
  // Shared ownership lets the slot outlive this call when the wait ends before the worker answers.
  auto slot = std::make_shared<ReplySlot<OpenReply>>();
  std::shared_ptr<ReaderWorker> worker = reader_worker();
  if (!worker) return reader_error(kUnavailable);
  if (!worker->post(OpenMessage{path, expected_sha256, ReplySender<OpenReply>(slot)})) {
    return reader_error(kUnavailable);
  }
  // The limit counts from the post, so time spent queued at the worker uses it up too.
  const Clock::time_point deadline = Clock::now() + worker->config().wait_limit;
  worker.reset();  // nothing is held while waiting
  std::optional<OpenReply> reply = wait_for_reply(*slot, deadline);
  if (!reply) return reader_error(kTimeout);
  return std::move(*reply);
}

RenderReply render_native_reader_job(const Render& request, const ImageOutput& output) {
  // Validation comes first, so a rejected request leaves no registry entry behind.
  if (std::optional<std::string> invalid = validate_render_request(request)) return reader_error(*invalid);
  // The registry, the message and the cleanup below all refer to this one flag; the cleanup passes
  // it along with the id to tell this request from a newer one.
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  if (std::optional<std::string> busy = register_render_request(request.request_id, cancel)) {
    return reader_error(*busy);
  }

  auto give_up = [&](const char* code) -> RenderReply {
    // A request still queued at the worker is skipped there; the registry entry goes, unless a
    // newer request with the same id holds it by now.
    cancel->store(true);
    remove_render_request(request.request_id, cancel);
    return reader_error(code);
  };

  auto slot = std::make_shared<ReplySlot<RenderReply>>();
  std::shared_ptr<ReaderWorker> worker = reader_worker();
  if (!worker) return give_up(kUnavailable);
  if (!worker->post(RenderMessage{request, output, cancel, ReplySender<RenderReply>(slot)})) return give_up(kUnavailable);
  const Clock::time_point deadline = Clock::now() + worker->config().wait_limit;
  worker.reset();
  std::optional<RenderReply> reply = wait_for_reply(*slot, deadline);
  if (!reply) return give_up(kTimeout);
  if (!reply->ok()) {
    RenderReply failed = std::move(*reply);
    cancel->store(true);
    remove_render_request(request.request_id, cancel);
    return failed;
  }
  return std::move(*reply);
}

// Without a worker the close is dropped silently, and the result of the post is not reported.
void send_reader_close(const std::string& token) {
  if (std::shared_ptr<ReaderWorker> worker = reader_worker()) worker->post(CloseMessage{token});
}

}  // namespace zarvo::native_reader
