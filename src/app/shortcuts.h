// The Ctrl shortcuts of the main window, forwarded into the page as key events.
#pragma once

#include <gtk/gtk.h>

#include <optional>
#include <string>

namespace zarvo {

// The page's key value for a key symbol of a forwarded shortcut ("Tab", "p", "s", "o", "w", "f",
// "g", "0"), whatever the Shift state; nullopt for every other key.
std::optional<std::string> shortcut_key_for_keyval(guint keyval);

// The script that hands the shortcut to the page.
std::string shortcut_script(const std::string& key, bool shift);

// The script for a key press of the main window, or nullopt when it is not a forwarded shortcut
// (then the key is left to the web view). Keys are matched on every layout of the keyboard, so a
// shortcut works while a Thai or Chinese layout is active.
std::optional<std::string> forward_app_shortcut(const GdkEventKey& event);

}  // namespace zarvo
