// The worker's side of the render helper process: starts it, exchanges frames with it under a time
// limit, and ends it when it crashes, stalls or speaks out of turn. Lives on the worker thread.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "src/native_reader/helper/helper_protocol.h"
#include "src/native_reader/reader_result.h"
#include "src/native_reader/request/render_request.h"

namespace zarvo::native_reader {

struct HelperOpened {
  std::uint32_t pages = 0;
  double width = 0;
  double height = 0;
};

class RenderHost {
 public:
  RenderHost(std::filesystem::path helper_program, helper::Mode mode, std::filesystem::path library,
             std::chrono::milliseconds call_limit);
  ~RenderHost();  // ends the helper
  RenderHost(const RenderHost&) = delete;
  RenderHost& operator=(const RenderHost&) = delete;

  enum class Start { Running, LibraryFailed, Unavailable };
  // Starts a helper unless one is running. LibraryFailed sets `library_error` to the load error
  // ("PDFIUM_..."); Unavailable means no helper could be started.
  Start ensure_started(std::string& library_error);

  bool running() const { return pid_ > 0; }
  // Counts the helpers started so far: documents opened in an earlier one are gone.
  std::uint64_t generation() const { return generation_; }

  // Every call below answers "NATIVE_READER_UNAVAILABLE" when the helper cannot be started, ends,
  // or takes longer than the call limit (it is then ended).
  ReaderResult<HelperOpened> open(std::uint32_t id, const std::filesystem::path& path, std::uint64_t length,
                                  const std::optional<std::string>& expected_sha256);
  // `drawn` is called once the page has been drawn; its answer says whether the image is still
  // wanted (else the answer is "NATIVE_READER_CANCELLED").
  ReaderResult<std::vector<std::uint8_t>> render(std::uint32_t id, const Render& request, const ImageOutput& output,
                                                 const std::function<bool()>& drawn);
  void close(std::uint32_t id);

 private:
  void stop();
  // Sends a frame and reads the answer before the deadline; nullopt (and the helper ended) when
  // either fails.
  std::optional<helper::Frame> exchange(helper::Kind kind, const std::vector<std::uint8_t>& payload,
                                        std::chrono::steady_clock::time_point deadline);
  std::optional<helper::Frame> receive(std::chrono::steady_clock::time_point deadline);

  std::filesystem::path program_;
  helper::Mode mode_;
  std::filesystem::path library_;
  std::chrono::milliseconds call_limit_;
  pid_t pid_ = -1;
  int fd_ = -1;
  std::uint64_t generation_ = 0;
};

}  // namespace zarvo::native_reader
