#include "src/native_reader/worker/reader_worker.h"

#include <sys/stat.h>

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <system_error>

#include "src/lib/uuid.h"
#include "src/native_reader/reader_codes.h"
#include "src/native_reader/worker/render_cache.h"
#include "src/native_reader/worker/render_host.h"

namespace zarvo::native_reader {

// Unbounded, first in first out, many senders; the worker thread is its only receiver.
class MessageChannel {
 public:
  bool post(ReaderMessage&& message) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (ended_) return false;
      queue_.push_back(std::move(message));
    }
    cv_.notify_one();
    return true;
  }

  // The next message; nullopt once the senders are gone and the queue is empty.
  std::optional<ReaderMessage> take() {
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait(lock, [&] { return !queue_.empty() || senders_gone_; });
    if (queue_.empty()) return std::nullopt;
    ReaderMessage message = std::move(queue_.front());
    queue_.pop_front();
    return message;
  }

  void close_senders() {
    {
      std::lock_guard<std::mutex> lock(mu_);
      senders_gone_ = true;
    }
    cv_.notify_one();
  }

  // The worker has ended: later posts fail.
  void end() {
    std::lock_guard<std::mutex> lock(mu_);
    ended_ = true;
    queue_.clear();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<ReaderMessage> queue_;
  bool senders_gone_ = false;
  bool ended_ = false;
};

namespace {

using Bytes = std::vector<std::uint8_t>;

struct FileStamp {
  std::uint64_t length = 0;
  std::uint64_t modified = 0;  // last-write time in nanoseconds
  bool operator==(const FileStamp&) const = default;
};

// Length and last-write time, links followed.
std::optional<FileStamp> read_stamp(const std::filesystem::path& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  FileStamp stamp;
  stamp.length = static_cast<std::uint64_t>(st.st_size);
  stamp.modified = static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 1'000'000'000ull +
                   static_cast<std::uint64_t>(st.st_mtim.tv_nsec);
  return stamp;
}

// Exactly "pdf" in any letter case after the last dot of the file name; a name whose only dot
// is its first character has no extension.
bool has_pdf_extension(const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return false;
  const std::string ext = name.substr(dot + 1);
  if (ext.size() != 3) return false;
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
  return lower(ext[0]) == 'p' && lower(ext[1]) == 'd' && lower(ext[2]) == 'f';
}

struct Session {
  std::filesystem::path path;
  FileStamp stamp;               // when the session was opened
  std::uint64_t last_used = 0;   // sequence number of the Open or of the last Render that found it
  std::uint32_t page_count = 0;
  std::uint32_t document_id = 0;        // the document in the render helper
  std::uint64_t helper_generation = 0;  // the helper that holds it
};

// Everything the worker owns; used on the worker thread only.
class WorkerState {
 public:
  explicit WorkerState(const ReaderConfig& config) : config_(config) { start_up(); }
  ~WorkerState() {
    cache_ = RenderCache();
    sessions_.clear();
    host_.reset();  // ends the helper process, and with it every document and the library
  }

  void handle(ReaderMessage& message) {
    ++sequence_;
    if (config_.before_message) config_.before_message(sequence_);
    if (auto* open = std::get_if<OpenMessage>(&message)) {
      open->reply.send(handle_open(*open));
    } else if (auto* render = std::get_if<RenderMessage>(&message)) {
      RenderReply answer = render_answer(*render);
      remove_render_request(render->request.request_id, render->cancel);
      render->reply.send(std::move(answer));
    } else if (auto* close = std::get_if<CloseMessage>(&message)) {
      close_session(close->token);
    }
  }

 private:
  enum class Pdfium { Absent, Present, Loaded, Failed };

  void start_up() {
    std::filesystem::path dir = config_.program_dir.empty() ? running_program_dir() : config_.program_dir;
    std::filesystem::path helper = config_.helper_program.empty() ? dir / kRenderHelperFile : config_.helper_program;
    std::filesystem::path library;
    std::error_code ec;
    if (!dir.empty()) library = dir / kPdfiumLibraryFile;
    if (!library.empty() && std::filesystem::is_regular_file(library, ec)) {
      pdfium_ = Pdfium::Present;
      host_ = std::make_unique<RenderHost>(helper, helper::Mode::Pdfium, library, config_.helper_call_limit);
      ready_renderer();  // the library is loaded (or fails) once, here
    } else {
      pdfium_ = Pdfium::Absent;
      host_ = std::make_unique<RenderHost>(helper, helper::Mode::Fallback, std::filesystem::path(),
                                           config_.helper_call_limit);
    }
  }

  // Starts the render helper when none is running; an error text when it cannot serve.
  std::optional<std::string> ready_renderer() {
    if (pdfium_ == Pdfium::Failed) return pdfium_error_;
    std::string library_error;
    switch (host_->ensure_started(library_error)) {
      case RenderHost::Start::Running:
        if (pdfium_ == Pdfium::Present) pdfium_ = Pdfium::Loaded;
        return std::nullopt;
      case RenderHost::Start::LibraryFailed:
        if (pdfium_ == Pdfium::Present) {
          pdfium_ = Pdfium::Failed;
          pdfium_error_ = library_error;
        }
        return library_error;
      case RenderHost::Start::Unavailable:
        break;
    }
    return std::string(kUnavailable);
  }

  OpenReply handle_open(const OpenMessage& message) {
    std::error_code ec;
    std::filesystem::path path = std::filesystem::canonical(message.path, ec);
    if (ec || message.path.empty()) return reader_error(kSource);
    if (!has_pdf_extension(path)) return reader_error(kSource);
    std::optional<FileStamp> before = read_stamp(path);
    if (!before) return reader_error(kSource);

    if (pdfium_ == Pdfium::Absent && message.expected_sha256) return reader_error(kUnavailable);
    if (std::optional<std::string> error = ready_renderer()) return reader_error(*error);
    const std::uint32_t id = ++next_document_id_;
    ReaderResult<HelperOpened> opened = host_->open(
        id, path, before->length, pdfium_ == Pdfium::Absent ? std::nullopt : message.expected_sha256);
    if (!opened.ok()) return reader_error(opened.error());

    std::optional<FileStamp> after = read_stamp(path);
    if (!after || !(*after == *before)) {
      host_->close(id);
      return reader_error(after ? kSourceChanged : kSource);
    }

    std::string token = random_uuid();
    if (sessions_.size() >= kMaxSessions) {
      auto oldest = sessions_.begin();
      for (auto it = sessions_.begin(); it != sessions_.end(); ++it) {
        if (it->second.last_used < oldest->second.last_used) oldest = it;
      }
      close_session(std::string(oldest->first));
    }
    Session& session = sessions_[token];
    session.path = path;
    session.stamp = *before;
    session.last_used = sequence_;
    session.page_count = opened.value().pages;
    session.document_id = id;
    session.helper_generation = host_->generation();

    ReaderOpenResult result;
    result.token = token;
    result.pages = opened.value().pages;
    result.width = opened.value().width;
    result.height = opened.value().height;
    result.file_bytes = before->length;
    result.renderer = pdfium_ == Pdfium::Absent ? "native" : "pdfium";
    return result;
  }

  RenderReply render_answer(const RenderMessage& message) {
    const Render& request = message.request;
    if (validate_render_request(request)) return reader_error(kArguments);
    if (message.cancel->load()) return reader_error(kCancelled);
    auto found = sessions_.find(request.token);
    if (found == sessions_.end()) return reader_error(kSession);
    Session& session = found->second;
    session.last_used = sequence_;

    std::optional<FileStamp> now = read_stamp(session.path);
    if (!now) return reader_error(kSource);
    if (!(*now == session.stamp)) return reader_error(kSourceChanged);
    if (request.page > session.page_count) return reader_error(kArguments);

    const std::string key = render_cache_key(request, message.output);
    if (std::optional<Bytes> cached = cache_.find(key)) return std::move(*cached);

    if (std::optional<std::string> error = ensure_document(session)) return reader_error(*error);
    RenderReply image = host_->render(session.document_id, request, message.output, [&] {
      if (config_.after_draw) config_.after_draw(request);
      return !message.cancel->load();
    });
    if (!image.ok()) return image;
    if (message.cancel->load()) return reader_error(kCancelled);
    cache_.store(key, image.value());
    return image;
  }

  // The session's document in the running helper: a helper that replaced one that crashed or
  // stalled opens it again from the file, which must still be the one the session opened.
  std::optional<std::string> ensure_document(Session& session) {
    if (host_->running() && session.helper_generation == host_->generation()) return std::nullopt;
    if (std::optional<std::string> error = ready_renderer()) return error;
    const std::uint32_t id = ++next_document_id_;
    ReaderResult<HelperOpened> opened = host_->open(id, session.path, session.stamp.length, std::nullopt);
    if (!opened.ok()) return opened.error();
    if (opened.value().pages != session.page_count) {
      host_->close(id);
      return std::string(kSourceChanged);
    }
    session.document_id = id;
    session.helper_generation = host_->generation();
    return std::nullopt;
  }

  // Closes the session with exactly this token, if any, and drops every cached image whose key
  // begins with the token.
  void close_session(const std::string& token) {
    auto found = sessions_.find(token);
    if (found != sessions_.end()) {
      if (host_->running() && found->second.helper_generation == host_->generation()) {
        host_->close(found->second.document_id);
      }
      sessions_.erase(found);
    }
    cache_.remove_session(token);
  }

  const ReaderConfig& config_;
  Pdfium pdfium_ = Pdfium::Absent;
  std::string pdfium_error_;
  std::unique_ptr<RenderHost> host_;
  std::map<std::string, Session> sessions_;
  RenderCache cache_;
  std::uint64_t sequence_ = 0;
  std::uint32_t next_document_id_ = 0;
};

void run_worker(const ReaderConfig& config, MessageChannel& channel) {
  try {
    WorkerState state(config);
    while (std::optional<ReaderMessage> message = channel.take()) {
      state.handle(*message);
    }
  } catch (...) {
    // Nothing is expected to leave a handler; if something does, the worker has ended: the message
    // in hand closes its reply channel and every later post fails.
  }
  channel.end();
}

std::mutex& process_worker_mutex() {
  static std::mutex* mu = new std::mutex();
  return *mu;
}

std::shared_ptr<ReaderWorker>& process_worker() {
  static auto* worker = new std::shared_ptr<ReaderWorker>();
  return *worker;
}

}  // namespace

ReaderWorker::ReaderWorker(ReaderConfig config, std::shared_ptr<MessageChannel> channel)
    : config_(std::move(config)), channel_(std::move(channel)) {}

std::shared_ptr<ReaderWorker> ReaderWorker::start(ReaderConfig config) {
  auto channel = std::make_shared<MessageChannel>();
  std::shared_ptr<ReaderWorker> worker(new ReaderWorker(std::move(config), channel));
  try {
    // The thread shares the channel, never the worker object, and reads the worker's config,
    // which lives until the thread is joined.
    const ReaderConfig* config_ptr = &worker->config_;
    worker->thread_ = std::thread([config_ptr, channel] { run_worker(*config_ptr, *channel); });
  } catch (const std::system_error&) {
    return nullptr;
  }
  return worker;
}

ReaderWorker::~ReaderWorker() {
  channel_->close_senders();
  if (thread_.joinable()) thread_.join();
}

bool ReaderWorker::post(ReaderMessage message) { return channel_->post(std::move(message)); }

std::shared_ptr<ReaderWorker> reader_worker() {
  std::lock_guard<std::mutex> lock(process_worker_mutex());
  std::shared_ptr<ReaderWorker>& worker = process_worker();
  if (!worker) worker = ReaderWorker::start(ReaderConfig{});
  return worker;
}

void use_reader_worker(std::shared_ptr<ReaderWorker> worker) {
  std::shared_ptr<ReaderWorker> previous;
  {
    std::lock_guard<std::mutex> lock(process_worker_mutex());
    previous = std::exchange(process_worker(), std::move(worker));
  }
  // The previous worker (if nobody else holds it) ends here, outside the lock.
}

std::filesystem::path running_program_dir() {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || !exe.has_parent_path()) return {};
  return exe.parent_path();
}

}  // namespace zarvo::native_reader
