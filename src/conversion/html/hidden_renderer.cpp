/*
 * Drives one invisible web view on behalf of a conversion's task. Opening waits for the UI thread,
 * while loading, running scripts and printing are posted to it and answer through a channel. The
 * view sits in a shared slot, and posted work keeps its own reference to that slot, so it may run
 * after the window object is gone and must first check that the view still exists.
 */
#include "src/conversion/html/hidden_renderer.h"

#include "src/lib/storage.h"

namespace zarvo {

HiddenRendererWindow::~HiddenRendererWindow() {
  // A moved-from window has no slot left, so only the object that now owns it asks for the view's
  // destruction.
  if (!slot_) return;
  // Captures the slot and not `this`, because the window object no longer exists when the UI
  // thread gets to this.
  app_->post_to_ui([slot = slot_] { slot->view.reset(); });
}

bool allow_renderer_navigation(const std::string& document_url, const std::string& url) {
  return url == document_url || url == "about:blank";
}

void on_renderer_page_load(const AnswerSender& page_loaded, bool finished, const std::string& url) {
  // The view starts on "about:blank", and the finished load of that page must not be taken for the
  // document's.
  if (finished && url.compare(0, 5, "file:") == 0) page_loaded.send(RendererAnswer::success());
}

Outcome<OpenedRenderer> open_hidden_renderer(AppHandle& app, const std::string& job_id,
                                             const std::string& document_url) {
  auto [loaded_tx, loaded_rx] = answer_channel();
  HiddenViewSpec spec;
  try {
    spec.profile_folder = app_data_dir() / kRendererProfileFolder;
  } catch (const std::exception& e) {
    return Message{e.what()};
  }
  spec.label = kHiddenRendererPrefix + job_id;
  spec.allow_navigation = [document_url](const std::string& url) { return allow_renderer_navigation(document_url, url); };
  spec.on_load = [tx = loaded_tx](bool finished, const std::string& url) { on_renderer_page_load(tx, finished, url); };

  auto slot = std::make_shared<RendererSlot>();
  std::string error;
  // The call blocks until the lambda has run, so the locals may be captured by reference and
  // `slot` and `error` are settled when they are read below.
  app.run_on_ui_sync([&] {
    std::shared_ptr<HiddenViews> views = hidden_views();
    if (!views) {
      error = "The hidden HTML renderer is not available.";
      return;
    }
    slot->view = views->open(spec, error);
    if (!slot->view && error.empty()) error = "The hidden HTML renderer could not be opened.";
  });
  if (!slot->view) return Message{error};
  return OpenedRenderer{HiddenRendererWindow(app, std::move(slot)), std::move(loaded_rx)};
}

AnswerReceiver prepare_renderer_webview(const HiddenRendererWindow& window, const std::string& document_url) {
  auto [tx, rx] = answer_channel();
  window.app().post_to_ui([slot = window.slot(), tx = tx, document_url] {
    // Returning without an answer drops the last sender once this posted task is destroyed. That
    // closes the channel, so the waiting side learns of it without using up its time limit.
    if (!slot->view) return;
    slot->view->prepare_and_load(document_url, [tx](std::optional<std::string> error) {
      tx.send(error ? RendererAnswer::failure(*error) : RendererAnswer::success());
    });
  });
  return rx;
}

Outcome<std::string> run_renderer_script(const HiddenRendererWindow& window, const std::string& script,
                                         const CancelFlag& cancel, std::chrono::milliseconds limit) {
  auto [tx, rx] = answer_channel();
  window.app().post_to_ui([slot = window.slot(), tx = tx, script] {
    if (!slot->view) return;
    slot->view->run_script(script, [tx](bool ok, std::string text) {
      tx.send(ok ? RendererAnswer::success(std::move(text)) : RendererAnswer::failure(std::move(text)));
    });
  });
  return await_renderer_result(rx, cancel, limit);
}

AnswerReceiver print_renderer_to_pdf(const HiddenRendererWindow& window, const std::filesystem::path& file,
                                     const PdfPrintSetup& setup) {
  auto [tx, rx] = answer_channel();
  window.app().post_to_ui([slot = window.slot(), tx = tx, file, setup] {
    if (!slot->view) return;
    slot->view->print_to_pdf(file, setup, [tx](std::optional<std::string> error, bool created) {
      if (error) tx.send(RendererAnswer::failure(*error));
      else if (!created) tx.send(RendererAnswer::failure(kPdfNotCreated));
      else tx.send(RendererAnswer::success());
    });
  });
  return rx;
}

}  // namespace zarvo
