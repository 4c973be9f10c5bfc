/*
 * Holds the print window's size, theme and title rules and its close and destroy handling. Closing
 * is refused while the printing flag is set; destruction drops the pending document and then
 * re-enables the document window.
 */
#include "src/lib/print_window.h"

#include <algorithm>

#include "src/lib/print_callers.h"

namespace zarvo {

std::pair<double, double> print_preview_window_size(double w, double h) {
  auto clamp = [](double v, double lo, double hi) { return std::min(hi, std::max(lo, v)); };
  // For a 1000 x 800 window the width is min(950, 960) * 0.8 = 760 and the height min(744, 740) *
  // 0.8 = 592. The second operand keeps a small document window from getting the full 900 x 600
  // minimum.
  const double width = 0.8 * std::min(clamp(0.95 * w, 900, 1280), std::max(w - 40, 320.0));
  const double height = 0.8 * std::min(clamp(0.93 * h, 600, 900), std::max(h - 60, 300.0));
  return {width, height};
}

std::optional<WindowTheme> parse_print_theme(const std::string& text) {
  if (text == "light") return WindowTheme::Light;
  if (text == "dark") return WindowTheme::Dark;
  if (text == "system") return WindowTheme::System;
  return std::nullopt;
}

const char* print_theme_text(WindowTheme theme) {
  switch (theme) {
    case WindowTheme::Light: return "light";
    case WindowTheme::Dark: return "dark";
    default: return "system";
  }
}

PrintWindowLanguage print_window_language(const std::optional<std::string>& language) {
  if (language && *language == "th") return {"th", "\u0e1e\u0e34\u0e21\u0e1e\u0e4c - Zarvo PDF"};
  if (language && *language == "zh") return {"zh", "\u6253\u5370 - Zarvo PDF"};
  // The codes match exactly, so "zh-CN" or no language gets English.
  return {"en", "Print - Zarvo PDF"};
}

bool on_print_window_close_requested(AppHandle& app, PrintState& state) {
  if (!state.printing.load()) return true;
  // A failed emit is swallowed so that the close is still refused.
  try {
    app.emit_to(kPrintWindow, "native-print-close-requested", nullptr);
  } catch (...) {
  }
  return false;
}

void on_print_window_destroyed(AppHandle& app, PrintJob& job) {
  try {
    auto document = job.document.lock();
    document->reset();
  } catch (const PoisonedLock&) {
    // A poisoned PrintJob is left as it is.
  }
  // Reached even when the lock was poisoned, otherwise the document window would stay disabled.
  if (WindowHost* host = app.window_host()) {
    host->set_enabled(kDocumentWindow, true);
    host->focus(kDocumentWindow);
  }
}

}  // namespace zarvo
