#include "src/lib/managed_states.h"
#include "src/lib/print_callers.h"
#include "src/lib/print_window.h"
#include "src/lib/print_window_commands.h"
#include "src/lib/storage.h"
#include "src/lib/ui_call.h"
#include "src/lib/uuid.h"

namespace zarvo {

namespace {

constexpr const char* kNoWindows = "The window system is not available.";

// Opens the print window, or focuses the one that exists; the answer or the failure text.
struct Opened {
  std::string id;
  std::string error;
};

// Everything from the look-up of an existing print window to showing the new one runs in one
// piece on the UI thread, so two calls cannot both build a window.
Opened open_on_ui(AppHandle& app, WindowHost& host, ManagedStates& states, std::optional<Bytes>& bytes,
                  const std::string& name, WindowTheme theme, const PrintWindowLanguage& language,
                  std::uint32_t current_page) {
  if (host.exists(kPrintWindow)) {
    if (std::string e = host.focus(kPrintWindow); !e.empty()) return {"", e};
    auto document = states.print_job->document.lock();
    if (!*document) return {"", "No pending print document"};
    return {(*document)->id, ""};
  }
  if (bytes && (bytes->size() < 5 || std::string(bytes->begin(), bytes->begin() + 5) != "%PDF-"))
    return {"", "Invalid PDF print data"};

  std::string error;
  std::optional<WindowFrame> frame = host.frame(kDocumentWindow, error);
  if (!frame) return {"", error};
  const double s = frame->scale > 0 ? frame->scale : 1;
  const auto [width, height] = print_preview_window_size(frame->width / s, frame->height / s);

  PrintDocument document;
  document.id = random_uuid();
  document.name = name;
  if (bytes) document.data = std::make_shared<const Bytes>(std::move(*bytes));
  document.current_page = current_page;
  const std::string id = document.id;
  {
    auto pending = states.print_job->document.lock();
    *pending = std::move(document);  // stored before the window is built
  }
  // Any failure from here on leaves no pending document behind.
  auto clear_pending = [&] {
    try {
      states.print_job->document.lock()->reset();
    } catch (const PoisonedLock&) {
    }
  };

  ChildWindowSpec spec;
  spec.label = kPrintWindow;
  spec.page = std::string("index.html?print-preview&theme=") + print_theme_text(theme) + "&lang=" + language.code;
  spec.title = language.title;
  spec.theme = theme;
  try {
    spec.profile_folder = app_data_dir() / "print-preview-webview";
  } catch (const std::exception& e) {
    clear_pending();
    return {"", e.what()};
  }
  spec.width = width;
  spec.height = height;
  spec.min_width = std::min(width, 680.0);
  spec.min_height = std::min(height, 460.0);
  spec.x = (frame->width / s - width) * 0.5 + frame->x / s;
  spec.y = (frame->height / s - height) * 0.5 + frame->y / s;
  spec.owner = kDocumentWindow;
  PrintState* print_state = states.print_state.get();
  PrintJob* print_job = states.print_job.get();
  AppHandle* handle = &app;
  spec.on_close_requested = [handle, print_state] { return on_print_window_close_requested(*handle, *print_state); };
  spec.on_destroyed = [handle, print_job] { on_print_window_destroyed(*handle, *print_job); };

  if (std::string e = host.create(spec); !e.empty()) {
    clear_pending();
    return {"", e};
  }
  host.set_default_icon(kPrintWindow);  // a failure keeps the toolkit's icon
  // From here every destruction of the window empties PrintJob and gives the document window back.
  if (std::string e = host.align_viewport(kPrintWindow); !e.empty()) {
    host.destroy(kPrintWindow);
    return {"", e};
  }
  std::string failed = host.set_enabled(kDocumentWindow, false);
  if (failed.empty()) failed = host.show(kPrintWindow);
  if (failed.empty()) failed = host.focus(kPrintWindow);
  if (!failed.empty()) {
    host.set_enabled(kDocumentWindow, true);
    host.destroy(kPrintWindow);
    return {"", failed};
  }
  return {id, ""};
}

}  // namespace

// Opens the print window over the document window with a new pending document (holding the PDF
// when the page passed it) and answers the document's job id. While the print window exists it is
// focused and the pending document's id answered.
CommandResult open_print_preview(CommandContext& ctx) {
  std::optional<Bytes> bytes = ctx.args.opt_bytes("bytes");
  const std::string name = ctx.args.text("name");
  const std::string theme_text = ctx.args.text("theme");
  const std::optional<std::string> language_text = ctx.args.opt_text("language");
  const std::uint32_t current_page = ctx.args.opt_number("currentPage").value_or(1);
  if (auto refused = refuse_unless(ctx, kDocumentWindow, kRefuseOpenPreview)) return *refused;
  const std::optional<WindowTheme> theme = parse_print_theme(theme_text);
  if (!theme) return CommandResult::fail(kUnknownPrintTheme);
  const PrintWindowLanguage language = print_window_language(language_text);

  WindowHost* host = ctx.app.window_host();
  if (!host) return CommandResult::fail(kNoWindows);
  Opened opened;
  std::exception_ptr failure;
  ManagedStates& states = ctx.states;
  AppHandle& app = ctx.app;
  const bool ran = run_on_ui_in_time(app, [&] {
    try {
      opened = open_on_ui(app, *host, states, bytes, name, *theme, language, current_page);
    } catch (...) {
      failure = std::current_exception();
    }
  });
  if (!ran) return CommandResult::fail(kUiTimeout);
  if (failure) std::rethrow_exception(failure);
  if (!opened.error.empty()) return CommandResult::fail(opened.error);
  return CommandResult::ok(opened.id);
}

}  // namespace zarvo
