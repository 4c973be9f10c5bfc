/*
 * Downloads the component package into a partial file and checks its SHA-256 in a separate step.
 * https_get drives a PackageSink: the response opens the file, data blocks are counted and
 * written, and finish turns the outcome into a status after flushing to disk. A callback that
 * refuses stores its error code first, so finish can report the precise reason. A successful
 * download says nothing about the digest; msi_digest_matches rereads the file for that.
 */
#include "src/components/component_download.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "src/components/component_codes.h"
#include "src/lib/file_io.h"
#include "src/update_protocol/text_codec.h"
#include "src/update_protocol/unique_fd.h"

namespace zarvo::components {

namespace {

using Clock = std::chrono::steady_clock;

class PackageSink : public platform::HttpsSink {
 public:
  PackageSink(const std::filesystem::path& partial, AppHandle& app, const ComponentContext& context)
      : partial_(partial), app_(app), context_(context) {}

  bool on_response(long status, std::optional<std::uint64_t> content_length) override {
    // Refused before the file is opened, so an error response neither creates nor truncates the
    // partial file.
    if (status >= 400 && status <= 599) return fail(codes::kDownloadFailed);
    total_ = content_length;
    // O_TRUNC drops what an earlier attempt left, O_NOFOLLOW makes the open fail when the last
    // path component is a symbolic link, and 0600 gives a new file to its owner alone.
    file_.reset(::open(partial_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file_.valid()) return fail(codes::kStorageError);
    emit_component_progress(app_, "downloading", 0, total_);
    last_event_ = Clock::now();
    return true;
  }

  bool on_data(const std::uint8_t* data, std::size_t size) override {
    downloaded_ += size;
    // Checked before the write, so the block that crosses the limit is not written. With the
    // default limit, exactly 1,073,741,824 bytes still pass.
    if (downloaded_ > context_.max_download_bytes) return fail(codes::kDownloadFailed);
    if (write_all(file_.get(), data, size) != 0) return fail(codes::kStorageError);
    if (Clock::now() - last_event_ > context_.progress_interval) {
      emit_component_progress(app_, "downloading", downloaded_, total_);
      last_event_ = Clock::now();
    }
    return true;
  }

  update::Status finish(platform::HttpsOutcome outcome) {
    if (outcome == platform::HttpsOutcome::StoppedBySink) return update::Error{error_};
    if (outcome != platform::HttpsOutcome::Complete) return update::Error{codes::kDownloadFailed};
    // Writes can succeed while the data is still only cached, so a late disk error is caught here,
    // before "verifying" is announced.
    if (::fsync(file_.get()) != 0) return update::Error{codes::kStorageError};
    emit_component_progress(app_, "verifying", downloaded_, total_);
    file_.reset();
    return {};
  }

 private:
  bool fail(const char* code) {
    error_ = code;
    return false;
  }

  // These references stay valid because the sink lives only inside component_download_task, whose
  // arguments they are.
  const std::filesystem::path& partial_;
  AppHandle& app_;
  const ComponentContext& context_;
  update::UniqueFd file_;
  std::optional<std::uint64_t> total_;
  std::uint64_t downloaded_ = 0;
  Clock::time_point last_event_;
  std::string error_ = codes::kDownloadFailed;
};

}  // namespace

void emit_component_progress(AppHandle& app, const std::string& phase, std::uint64_t downloaded,
                             std::optional<std::uint64_t> total) {
  nlohmann::json payload{{"phase", phase}, {"downloaded", downloaded}, {"total", nullptr}};
  if (total) payload["total"] = *total;
  try {
    app.emit_all(kProgressEvent, payload);
  } catch (...) {
    // An event that cannot be sent is dropped.
  }
}

bool msi_digest_matches(const std::filesystem::path& path, const ComponentContext& context) {
  update::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) return false;
  update::Sha256 hash;
  std::vector<std::uint8_t> buffer(65'536);
  while (true) {
    const ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
    // A read interrupted by a signal is repeated; any other read error counts as no match, like a
    // file that cannot be opened.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    hash.update(buffer.data(), static_cast<std::size_t>(n));
  }
  return hash.hex_digest() == context.package_sha256;
}

update::Status component_download_task(const std::filesystem::path& partial, AppHandle& app,
                                       const ComponentContext& context) {
  PackageSink sink(partial, app, context);
  return sink.finish(platform::https_get(context.download_url, context.https, sink));
}

}  // namespace zarvo::components
