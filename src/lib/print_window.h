// The print window: a second window on the same page, owned by the document window, which stays
// disabled while it exists. Its size, theme and title rules, and what happens on its events.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "src/lib/app_handle.h"
#include "src/lib/managed_states.h"
#include "src/lib/window_host.h"

namespace zarvo {

inline constexpr const char* kUnknownPrintTheme = "Unknown print theme";

// The print window's inner size in logical units for the document window's outer size.
std::pair<double, double> print_preview_window_size(double width, double height);

// "light", "dark" or "system" exactly; nullopt for any other text.
std::optional<WindowTheme> parse_print_theme(const std::string& text);
const char* print_theme_text(WindowTheme theme);

// The language code of the window's address and its title, from the optional "language".
struct PrintWindowLanguage {
  const char* code;
  const char* title;
};
PrintWindowLanguage print_window_language(const std::optional<std::string>& language);

// What the print window's events do. A close request is refused while a job prints (the page is
// told with "native-print-close-requested"); destruction empties PrintJob and gives the document
// window back.
bool on_print_window_close_requested(AppHandle& app, PrintState& state);
void on_print_window_destroyed(AppHandle& app, PrintJob& job);

}  // namespace zarvo
