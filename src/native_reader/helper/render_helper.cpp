/*
 * Serves one worker over one socket, finishing each request before it reads the next. Init picks
 * the renderer, Open keeps a document under an id chosen by the worker, and Render and Close find
 * it by that id. A handler returns true to go on, even after it has sent an Error frame, and false
 * to end the process. The process must be prepared before the loop starts, because that step ties
 * it to its parent and closes inherited descriptors.
 */
#include "src/native_reader/helper/render_helper.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "src/native_reader/helper/helper_protocol.h"
#include "src/native_reader/reader_codes.h"
#include "src/native_reader/render/pdfium_document.h"
#include "src/native_reader/render/pdfium_library.h"
#include "src/native_reader/render/poppler_document.h"

namespace zarvo::native_reader::helper {

namespace {

// 1 MiB, a bound on what the worker sends; images go the other way and are not held to it.
constexpr std::size_t kMaxRequestPayload = 1 << 20;

// Once stored, a document has one of the two renderer pointers set, and rendering chooses by which
// one it is.
struct OpenDocument {
  std::filesystem::path path;
  std::unique_ptr<PdfiumDocument> pdfium;
  FallbackDocumentPtr fallback;
};

class Helper {
 public:
  Helper(int fd, const HelperHooks& hooks) : fd_(fd), hooks_(hooks) {}
  ~Helper() {
    documents_.clear();  // every document before the library
    library_.reset();
  }

  int run() {
    Frame frame;
    while (true) {
      ReadStatus status = read_frame(fd_, frame, std::nullopt, kMaxRequestPayload);
      // The worker closing its end is the normal way to stop, hence exit code 0.
      if (status == ReadStatus::Closed) return 0;
      if (status != ReadStatus::Ok) return 1;
      try {
        if (!handle(frame)) return 1;
      } catch (const std::runtime_error&) {
        return 1;  // a malformed frame: the worker starts again with a new helper
      }
    }
  }

 private:
  // The result tells whether the frame was sent, not whether the request succeeded, so the loop
  // goes on after an ordinary error.
  bool reply_error(const std::string& text) {
    return write_frame(fd_, Kind::Error, PayloadWriter().text(text).bytes());
  }

  bool handle(const Frame& frame) {
    PayloadReader in(frame.payload);
    switch (frame.kind) {
      case Kind::Init: return init(in);
      case Kind::Open: return open(in);
      case Kind::Render: return render(in);
      // Close sends no answer, and an id that is not in the map is ignored.
      case Kind::Close: documents_.erase(in.u32()); return true;
      // Continue and Drop belong inside a render; arriving here they mean the two sides are out of
      // step, so the process ends.
      default: return false;
    }
  }

  bool init(PayloadReader& in) {
    // The mode is stored before the library is loaded. If loading fails, library_ stays empty and
    // a later Open answers kUnavailable.
    mode_ = static_cast<Mode>(in.u8());
    std::string library = in.text();
    if (mode_ == Mode::Pdfium) {
      ReaderResult<std::unique_ptr<PdfiumLibrary>> loaded = load_pdfium(library);
      if (!loaded.ok()) return reply_error(loaded.error());
      library_ = std::move(loaded.value());
    }
    return write_frame(fd_, Kind::Ok, {});
  }

  bool open(PayloadReader& in) {
    const std::uint32_t id = in.u32();
    const std::filesystem::path path = in.text();
    const std::uint64_t length = in.u64();
    const bool has_digest = in.u8() != 0;
    // The digest text is in the frame even when the flag is 0, so it is read in both cases.
    const std::string digest = in.text();
    if (hooks_.before_open) hooks_.before_open(path);

    // Built locally and moved into the map at the end, so an Open that fails leaves no entry and
    // frees what it had opened.
    OpenDocument doc{path, nullptr, nullptr};
    std::uint32_t pages = 0;
    double width = 0, height = 0;
    if (mode_ == Mode::Pdfium && library_) {
      auto opened = pdfium_open_document(*library_, path, length,
                                         has_digest ? std::optional<std::string>(digest) : std::nullopt);
      if (!opened.ok()) return reply_error(opened.error());
      doc.pdfium = std::move(opened.value());
      const int count = library_->get_page_count(doc.pdfium->handle());
      if (count < 1) return reply_error(kSource);
      auto size = pdfium_page_size(*library_, *doc.pdfium);
      if (!size.ok()) return reply_error(size.error());
      pages = static_cast<std::uint32_t>(count);
      width = size.value().first;
      height = size.value().second;
    } else if (mode_ == Mode::Fallback) {
      auto opened = fallback_open_document(path);
      if (!opened.ok()) return reply_error(opened.error());
      doc.fallback = std::move(opened.value().document);
      pages = opened.value().pages;
      width = opened.value().width;
      height = opened.value().height;
    } else {
      return reply_error(kUnavailable);
    }
    // Opening with an id already in use replaces the earlier document.
    documents_[id] = std::move(doc);
    return write_frame(fd_, Kind::Opened, PayloadWriter().u32(pages).f64(width).f64(height).bytes());
  }

  bool render(PayloadReader& in) {
    Render request;
    const std::uint32_t id = in.u32();
    request.page = in.u32();
    request.width = in.u32();
    request.height = in.u32();
    for (double& c : request.crop) c = in.f64();
    ImageOutput output;
    // Any byte other than 1 selects PNG.
    output.format = in.u8() == 1 ? ImageOutput::Format::Jpeg : ImageOutput::Format::Png;
    output.quality = in.u8();
    auto found = documents_.find(id);
    // Looked up after all fields are read, so a short frame ends the process even when the id is
    // unknown.
    if (found == documents_.end()) return reply_error(kUnavailable);
    OpenDocument& doc = found->second;
    if (hooks_.before_render) hooks_.before_render(doc.path, request.page);

    // Once the page is drawn, the worker says whether the image is still wanted.
    bool peer_gone = false;
    // The renderer calls this in mid-render. It sends Drawn and blocks for the worker's answer;
    // any kind other than Continue drops the image. A lost connection also returns false, and
    // peer_gone tells that case from a plain Drop.
    StillWanted still_wanted = [&] {
      if (!write_frame(fd_, Kind::Drawn, {})) {
        peer_gone = true;
        return false;
      }
      Frame answer;
      if (read_frame(fd_, answer, std::nullopt, kMaxRequestPayload) != ReadStatus::Ok) {
        peer_gone = true;
        return false;
      }
      return answer.kind == Kind::Continue;
    };
    ReaderResult<std::vector<std::uint8_t>> image =
        doc.pdfium ? pdfium_render_page(*library_, *doc.pdfium, request, output, still_wanted)
                   : fallback_render_page(*doc.fallback, request, output, still_wanted);
    // With the connection gone there is nobody to answer, so the process ends without trying to
    // send an error.
    if (peer_gone) return false;
    if (!image.ok()) return reply_error(image.error());
    return write_frame(fd_, Kind::Image, image.value());
  }

  int fd_;
  // Held by reference, so the hooks must outlive the helper.
  const HelperHooks& hooks_;
  Mode mode_ = Mode::Fallback;
  // Declared before the documents, so the members' own reverse order of destruction also releases
  // the library last.
  std::unique_ptr<PdfiumLibrary> library_;
  std::map<std::uint32_t, OpenDocument> documents_;
};

}  // namespace

// The first argument is the process id of the expected parent. A false result means the helper
// must exit without serving.
bool prepare_helper_process(int argc, char** argv) {
  if (argc < 2) return false;
  // Die with the worker; a worker that ended before this line is caught by the parent check.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != static_cast<pid_t>(std::atol(argv[1]))) return false;
  // With the signal ignored, a write to a closed pipe returns an error instead of killing the
  // process.
  signal(SIGPIPE, SIG_IGN);
  // Under memory pressure the kernel ends this process, never the program that shows the window.
  int adj = ::open("/proc/self/oom_score_adj", O_WRONLY | O_CLOEXEC);
  if (adj >= 0) {
    (void)!::write(adj, "1000", 4);
    ::close(adj);
  }
  // Closes every descriptor above the socket, so files inherited from the parent are not held open
  // here; the socket and the lower numbers stay.
  close_range(kHelperSocketFd + 1, ~0U, 0);
  return true;
}

int run_render_helper(int fd, const HelperHooks& hooks) {
  Helper helper(fd, hooks);
  return helper.run();
}

}  // namespace zarvo::native_reader::helper
