#include "src/window_shell/tooltip_refresh.h"

#include <string>

#include "src/window_shell/tooltip_watch_js.h"

namespace zarvo::platform {

namespace {

constexpr const char* kChannel = "zarvoTooltip";

void on_message(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer view) {
  refresh_tooltip(WEBKIT_WEB_VIEW(view));
}

}  // namespace

void install_tooltip_refresh(WebKitWebView* view, WebKitUserContentManager* content) {
  WebKitUserScript* script = webkit_user_script_new(kTooltipWatchScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  if (!webkit_user_content_manager_register_script_message_handler(content, kChannel)) return;
  const std::string signal = std::string("script-message-received::") + kChannel;
  // The view owns the content manager; the handler goes with the view.
  g_signal_connect_object(content, signal.c_str(), G_CALLBACK(on_message), view, GConnectFlags(0));
}

void refresh_tooltip(WebKitWebView* view) {
  GtkWidget* widget = GTK_WIDGET(view);
  GdkWindow* window = gtk_widget_get_window(widget);
  if (!window || !gtk_widget_get_mapped(widget)) return;
  GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(window));
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return;
  double x = 0, y = 0;
  GdkModifierType state{};
  gdk_window_get_device_position_double(window, pointer, &x, &y, &state);
  GtkAllocation area;
  gtk_widget_get_allocation(widget, &area);
  if (gtk_widget_get_has_window(widget)) area.x = area.y = 0;
  if (x < area.x || y < area.y || x >= area.x + area.width || y >= area.y + area.height) return;
  // While a button is held the pointer's own motions follow; nothing is sent in between.
  if (state & (GDK_BUTTON1_MASK | GDK_BUTTON2_MASK | GDK_BUTTON3_MASK | GDK_BUTTON4_MASK | GDK_BUTTON5_MASK)) return;

  // A motion to where the pointer already is: the view finds the element under it again and
  // shows that element's title as the tooltip, or hides the tooltip.
  GdkEvent* motion = gdk_event_new(GDK_MOTION_NOTIFY);
  motion->motion.window = GDK_WINDOW(g_object_ref(window));
  motion->motion.send_event = TRUE;
  motion->motion.time = GDK_CURRENT_TIME;
  motion->motion.x = x;
  motion->motion.y = y;
  int root_x = 0, root_y = 0;
  gdk_window_get_root_coords(window, static_cast<int>(x), static_cast<int>(y), &root_x, &root_y);
  motion->motion.x_root = root_x;
  motion->motion.y_root = root_y;
  motion->motion.state = state;
  gdk_event_set_device(motion, pointer);
  gtk_widget_event(widget, motion);
  gdk_event_free(motion);
}

}  // namespace zarvo::platform
