/*
 * Checks the path from a GTK key event to the script that replays it in the page: which key values
 * have a name, the exact script text, and the conditions on the event itself. Shift travels as a
 * separate flag, so upper and lower case letters share one name.
 */
#include <gtest/gtest.h>

#include "src/app/shortcuts.h"

using namespace zarvo;

TEST(Shortcuts, ForwardsOnlyTheTableKeys) {
  struct Case {
    guint keyval;
    const char* key;
  } cases[] = {
      {GDK_KEY_Tab, "Tab"}, {GDK_KEY_ISO_Left_Tab, "Tab"}, {GDK_KEY_p, "p"}, {GDK_KEY_P, "p"},
      {GDK_KEY_s, "s"},     {GDK_KEY_S, "s"},              {GDK_KEY_o, "o"}, {GDK_KEY_w, "w"},
      {GDK_KEY_f, "f"},     {GDK_KEY_g, "g"},              {GDK_KEY_G, "g"}, {GDK_KEY_0, "0"},
  };
  for (auto& c : cases) EXPECT_EQ(shortcut_key_for_keyval(c.keyval), c.key) << c.keyval;
  // The keypad zero is not taken for the 0 of the main row.
  for (guint other : {GDK_KEY_1, GDK_KEY_KP_0, GDK_KEY_a, GDK_KEY_Return, GDK_KEY_parenright})
    EXPECT_EQ(shortcut_key_for_keyval(other), std::nullopt) << other;
}

TEST(Shortcuts, ScriptTextIsExact) {
  EXPECT_EQ(shortcut_script("s", true),
            "window.dispatchEvent(new KeyboardEvent('keydown',{key:'s',ctrlKey:true,shiftKey:true,bubbles:true,"
            "cancelable:true}));");
  EXPECT_EQ(shortcut_script("Tab", false),
            "window.dispatchEvent(new KeyboardEvent('keydown',{key:'Tab',ctrlKey:true,shiftKey:false,bubbles:true,"
            "cancelable:true}));");
}

TEST(Shortcuts, NeedsCtrlAndAKeyPress) {
  GdkEventKey e{};
  e.type = GDK_KEY_PRESS;
  e.keyval = GDK_KEY_s;
  e.state = GDK_CONTROL_MASK | GDK_SHIFT_MASK;
  EXPECT_EQ(forward_app_shortcut(e), shortcut_script("s", true));
  // The key stays S here, so only the missing Ctrl can cause the refusal; the next check restores
  // Ctrl and changes the event type alone.
  e.state = 0;
  EXPECT_EQ(forward_app_shortcut(e), std::nullopt);
  e.state = GDK_CONTROL_MASK;
  e.type = GDK_KEY_RELEASE;
  EXPECT_EQ(forward_app_shortcut(e), std::nullopt);
}
