/*
 * Fetches update packages over HTTPS and gives a file its final name only after its content has
 * been verified. update_download_task runs one request through ExecutableSink, which opens the
 * partial file, checks and writes each block, and judges the whole in finish. download_update_file
 * adds the random names, the clean-up and the rename, and download_full_update turns the full
 * package into a PreparedUpdate.
 */
#include "src/updates/update_download.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "src/lib/file_io.h"
#include "src/lib/uuid.h"
#include "src/platform/https_client.h"
#include "src/update_protocol/manifest_rules.h"
#include "src/update_protocol/unique_fd.h"
#include "src/updates/package_check.h"
#include "src/updates/update_codes.h"

namespace zarvo::updates {

namespace fs = std::filesystem;
using update::Error;
using Clock = std::chrono::steady_clock;

namespace {

// Receives one response. A failing callback stores its code in error_ and answers false, which
// stops the transfer; finish then returns that code. Context, package and path are held by
// reference and must outlive the sink.
class ExecutableSink : public platform::HttpsSink {
 public:
  ExecutableSink(const UpdateContext& context, AppHandle& app, const update::Package& package, const fs::path& partial)
      : context_(context), app_(app), package_(package), partial_(partial), check_(package) {}

  bool on_response(long status, std::optional<std::uint64_t>) override {
    if (status >= 400 && status <= 599) return fail(codes::kConnectionError);
    // O_EXCL makes the open fail when the name already exists, a link included, so the sink writes
    // only to a file it has created itself. Error statuses were turned away above and leave no
    // file behind.
    file_.reset(::open(partial_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file_.valid()) return fail(codes::kUpdateStorageError);
    last_report_ = Clock::now();
    return true;
  }

  bool on_data(const std::uint8_t* data, std::size_t size) override {
    // The check comes before the write, so a block that exceeds the announced size never reaches
    // the disk. With 1,000 bytes announced and 900 received, a block of 200 ends the download.
    if (!check_.add(data, size)) return fail(codes::kChecksumFailed);
    if (write_all(file_.get(), data, size) != 0) return fail(codes::kUpdateStorageError);
    // Events are sent only when more than the interval has passed since the last one, so the final
    // blocks may go unreported and the page may not see `done` reach `total`.
    if (Clock::now() - last_report_ > context_.progress_interval) {
      try {
        app_.emit_all(kProgressEvent, nlohmann::json{{"done", check_.received()}, {"total", package_.bytes}});
      } catch (...) {
        // A progress event that cannot be sent is dropped.
      }
      last_report_ = Clock::now();
    }
    return true;
  }

  // Must run after the request has ended. A stop by the sink is handled first because it has its
  // own code; flush, digest and close must then all succeed before the caller may rename the file.
  update::Status finish(platform::HttpsOutcome outcome) {
    if (outcome == platform::HttpsOutcome::StoppedBySink) return Error{error_};
    if (outcome != platform::HttpsOutcome::Complete) return Error{codes::kConnectionError};
    if (::fsync(file_.get()) != 0) return Error{codes::kUpdateStorageError};
    if (!check_.matches()) return Error{codes::kChecksumFailed};
    // release gives up ownership, so the descriptor is closed exactly once and a failing close is
    // reported instead of being lost in a destructor.
    if (::close(file_.release()) != 0) return Error{codes::kUpdateStorageError};
    return {};
  }

 private:
  bool fail(const char* code) {
    error_ = code;
    return false;
  }

  const UpdateContext& context_;
  AppHandle& app_;
  const update::Package& package_;
  const fs::path& partial_;
  update::UniqueFd file_;
  PackageCheck check_;
  Clock::time_point last_report_;
  std::string error_ = codes::kConnectionError;
};

}  // namespace

void emit_update_route(AppHandle& app, update::UpdateMode mode) {
  try {
    app.emit_all(kRouteEvent, nlohmann::json{{"mode", std::string(update::update_mode_text(mode))}});
  } catch (...) {
    // A route event that cannot be sent is dropped.
  }
}

update::Status update_download_task(const UpdateContext& context, AppHandle& app, const update::Package& package,
                                    const fs::path& partial) {
  if (auto valid = update::validate_package(package); !valid) return valid;
  ExecutableSink sink(context, app, package, partial);
  return sink.finish(platform::https_get(package.url, context.download_https, sink));
}

update::Result<fs::path> download_update_file(const UpdateContext& context, AppHandle& app, const fs::path& updates,
                                              const update::Package& package, const std::string& kind) {
  const fs::path partial = updates / ("download-" + random_uuid() + ".part");
  if (auto downloaded = update_download_task(context, app, package, partial); !downloaded) {
    ::unlink(partial.c_str());
    return downloaded.take_error();
  }
  const fs::path finished = updates / ("ZarurOZI-" + kind + "-" + random_uuid() + ".exe");
  // Both names lie in the same folder, so the rename is atomic: the final name appears only with
  // the complete, verified content.
  if (std::rename(partial.c_str(), finished.c_str()) != 0) return Error{codes::kUpdateStorageError};
  sync_folder(updates);
  return finished;
}

update::Result<PreparedUpdate> download_full_update(const UpdateContext& context, AppHandle& app,
                                                    const fs::path& updates, const update::Manifest& claims,
                                                    const std::string& token) {
  emit_update_route(app, update::UpdateMode::FullUpdate);
  auto file = download_update_file(context, app, updates, claims.package, "full");
  if (!file) return file.take_error();
  return PreparedUpdate{file.value(), token, std::nullopt, update::UpdatePhase::Full};
}

}  // namespace zarvo::updates
