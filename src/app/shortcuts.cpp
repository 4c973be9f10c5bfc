#include "src/app/shortcuts.h"

namespace zarvo {

std::optional<std::string> shortcut_key_for_keyval(guint keyval) {
  switch (keyval) {
    case GDK_KEY_Tab:
    case GDK_KEY_ISO_Left_Tab:  // Shift+Tab
      return "Tab";
    case GDK_KEY_p: case GDK_KEY_P: return "p";
    case GDK_KEY_s: case GDK_KEY_S: return "s";
    case GDK_KEY_o: case GDK_KEY_O: return "o";
    case GDK_KEY_w: case GDK_KEY_W: return "w";
    case GDK_KEY_f: case GDK_KEY_F: return "f";
    case GDK_KEY_g: case GDK_KEY_G: return "g";
    case GDK_KEY_0: return "0";  // the main row only; the keypad has its own symbols
    default: return std::nullopt;
  }
}

std::string shortcut_script(const std::string& key, bool shift) {
  return "window.dispatchEvent(new KeyboardEvent('keydown',{key:'" + key + "',ctrlKey:true,shiftKey:" +
         (shift ? "true" : "false") + ",bubbles:true,cancelable:true}));";
}

std::optional<std::string> forward_app_shortcut(const GdkEventKey& event) {
  if (event.type != GDK_KEY_PRESS || !(event.state & GDK_CONTROL_MASK)) return std::nullopt;
  const bool shift = (event.state & GDK_SHIFT_MASK) != 0;
  auto key = shortcut_key_for_keyval(event.keyval);
  if (!key) {
    // Another layout (or Shift) gave another symbol: look at the unshifted symbols of the same
    // physical key on every layout group.
    GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_window_get_display(event.window));
    GdkKeymapKey* keys = nullptr;
    guint* keyvals = nullptr;
    gint n = 0;
    if (keymap && gdk_keymap_get_entries_for_keycode(keymap, event.hardware_keycode, &keys, &keyvals, &n)) {
      for (gint i = 0; i < n && !key; ++i)
        if (keys[i].level == 0) key = shortcut_key_for_keyval(keyvals[i]);
      g_free(keys);
      g_free(keyvals);
    }
  }
  if (!key) return std::nullopt;
  return shortcut_script(*key, shift);
}

}  // namespace zarvo
