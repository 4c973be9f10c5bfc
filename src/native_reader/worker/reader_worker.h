// The native reader's one worker thread. It owns the open sessions, the render cache and the
// render helper process (which holds PDFium or the fallback renderer); the commands reach it only
// by posting messages, each Open and Render with a private reply channel.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "src/native_reader/reader_result.h"
#include "src/native_reader/request/render_request.h"
#include "src/native_reader/request/request_registry.h"
#include "src/native_reader/worker/reply_channel.h"

namespace zarvo::native_reader {

// The answer of a successful Open.
struct ReaderOpenResult {
  std::string token;
  std::uint32_t pages = 0;
  double width = 0;   // page 1: points with PDFium, 1/96 inch with the fallback renderer
  double height = 0;
  std::uint64_t file_bytes = 0;
  std::string renderer;  // "pdfium" or "native"
};

using OpenReply = ReaderResult<ReaderOpenResult>;
using RenderReply = ReaderResult<std::vector<std::uint8_t>>;

struct OpenMessage {
  std::string path;
  std::optional<std::string> expected_sha256;
  ReplySender<OpenReply> reply;
};

struct RenderMessage {
  Render request;
  ImageOutput output;  // PNG unless the caller asked for a JPEG
  RenderCancelFlag cancel;
  ReplySender<RenderReply> reply;
};

struct CloseMessage {
  std::string token;
};

using ReaderMessage = std::variant<OpenMessage, RenderMessage, CloseMessage>;

inline constexpr const char* kPdfiumLibraryFile = "pdfium/bin/libpdfium.so";
inline constexpr const char* kRenderHelperFile = "zarvo-reader-helper";
inline constexpr std::size_t kMaxSessions = 4;

struct ReaderConfig {
  // Folder searched for "pdfium/bin/libpdfium.so" and the render helper; empty: the folder of the
  // running program.
  std::filesystem::path program_dir;
  // The render helper program; empty: "zarvo-reader-helper" in program_dir.
  std::filesystem::path helper_program;
  // How long a command waits for the worker's answer.
  std::chrono::milliseconds wait_limit{30'000};
  // How long one call of the render helper may take before the helper is taken for stalled and
  // ended. By then its requester has stopped waiting, so nobody could use the answer.
  std::chrono::milliseconds helper_call_limit{30'000};
  // Test seams, called on the worker thread: before each message is handled (with its sequence
  // number), and once a page has been drawn (before the cancel flag is read).
  std::function<void(std::uint64_t sequence)> before_message;
  std::function<void(const Render& request)> after_draw;
};

class MessageChannel;

class ReaderWorker {
 public:
  // Starts the worker thread; nullptr when the thread cannot be created.
  static std::shared_ptr<ReaderWorker> start(ReaderConfig config);
  // Closes the channel; the thread finishes the messages already posted, releases everything it
  // holds and is joined.
  ~ReaderWorker();
  ReaderWorker(const ReaderWorker&) = delete;
  ReaderWorker& operator=(const ReaderWorker&) = delete;

  // False when the worker has ended.
  bool post(ReaderMessage message);
  const ReaderConfig& config() const { return config_; }

 private:
  ReaderWorker(ReaderConfig config, std::shared_ptr<MessageChannel> channel);
  ReaderConfig config_;
  std::shared_ptr<MessageChannel> channel_;
  std::thread thread_;
};

// The process-wide worker, started by the first caller (exactly one also when several come at
// once); nullptr when its thread cannot be created (a later call tries again). Once started it is
// kept for the life of the process.
std::shared_ptr<ReaderWorker> reader_worker();

// Test seam: reader_worker() answers this worker from now on.
void use_reader_worker(std::shared_ptr<ReaderWorker> worker);

// The folder of the running program; empty when it cannot be determined.
std::filesystem::path running_program_dir();

}  // namespace zarvo::native_reader
