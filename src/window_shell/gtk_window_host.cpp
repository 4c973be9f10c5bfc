#include "src/window_shell/gtk_window_host.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cmath>

#include "src/window_shell/shell.h"

namespace zarvo::platform {

namespace {

std::string missing(const std::string& label) { return "The window " + label + " does not exist."; }

}  // namespace

bool GtkWindowHost::exists(const std::string& label) { return shell_.window_exists(label); }

std::string GtkWindowHost::focus(const std::string& label) {
  return shell_.focus_window(label) ? std::string() : missing(label);
}

std::optional<WindowFrame> GtkWindowHost::frame(const std::string& label, std::string& error) {
  GtkWindow* w = shell_.gtk_window(label);
  if (!w) {
    error = missing(label);
    return std::nullopt;
  }
  WindowFrame f;
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w));
  if (gdk) {
    // GDK measures in logical units; the frame includes the window manager's decorations.
    f.scale = gdk_window_get_scale_factor(gdk);
    GdkRectangle r;
    gdk_window_get_frame_extents(gdk, &r);
    f.x = r.x * f.scale;
    f.y = r.y * f.scale;
    f.width = r.width * f.scale;
    f.height = r.height * f.scale;
  } else {
    int x = 0, y = 0, width = 0, height = 0;
    gtk_window_get_position(w, &x, &y);
    gtk_window_get_size(w, &width, &height);
    f = {1, double(x), double(y), double(width), double(height)};
  }
  if (f.width <= 0 || f.height <= 0) {
    error = "The size of the window " + label + " cannot be read.";
    return std::nullopt;
  }
  return f;
}

std::string GtkWindowHost::create(const ChildWindowSpec& spec) {
  WindowSpec ws;
  ws.label = spec.label;
  ws.title = spec.title;
  ws.page = spec.page;
  ws.profile_folder = spec.profile_folder;
  ws.owner = spec.owner;
  ws.visible = false;
  ws.min_width = static_cast<int>(std::lround(spec.min_width));
  ws.min_height = static_cast<int>(std::lround(spec.min_height));
  if (spec.theme == WindowTheme::Dark) ws.background = GdkRGBA{0.07, 0.09, 0.15, 1};
  else ws.background = GdkRGBA{243 / 255.0, 244 / 255.0, 246 / 255.0, 1};

  // The window fits the work area of the monitor at its top-left corner; the corner stays.
  double width = spec.width;
  double height = spec.height;
  GdkDisplay* display = gdk_display_get_default();
  const int x = static_cast<int>(std::lround(spec.x));
  const int y = static_cast<int>(std::lround(spec.y));
  for (int i = 0; display && i < gdk_display_get_n_monitors(display); ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    GdkRectangle area;
    gdk_monitor_get_geometry(monitor, &area);
    if (x < area.x || y < area.y || x >= area.x + area.width || y >= area.y + area.height) continue;
    gdk_monitor_get_workarea(monitor, &area);
    width = std::min(width, double(area.width));
    height = std::min(height, double(area.height));
    break;
  }
  ws.width = std::max(1, static_cast<int>(std::lround(width)));
  ws.height = std::max(1, static_cast<int>(std::lround(height)));

  std::string error;
  if (!shell_.create_window(ws, error)) return error;
  GtkWindow* w = shell_.gtk_window(spec.label);
  gtk_window_set_resizable(w, TRUE);
  // A dialog-like window: no minimise or maximise button and no taskbar entry of its own.
  gtk_window_set_type_hint(w, GDK_WINDOW_TYPE_HINT_DIALOG);
  gtk_window_set_skip_taskbar_hint(w, TRUE);
  gtk_window_set_skip_pager_hint(w, TRUE);
  gtk_window_set_position(w, GTK_WIN_POS_NONE);
  gtk_window_move(w, x, y);
  gtk_widget_realize(GTK_WIDGET(w));
  shell_.set_window_handlers(spec.label, spec.on_close_requested, spec.on_destroyed);
  return set_theme(spec.label, spec.theme);
}

bool GtkWindowHost::set_default_icon(const std::string& label) {
  GtkWindow* w = shell_.gtk_window(label);
  GtkWindow* main = shell_.gtk_window("main");
  GdkPixbuf* icon = main ? gtk_window_get_icon(main) : nullptr;
  if (!w || !icon) return false;
  gtk_window_set_icon(w, icon);
  return true;
}

std::string GtkWindowHost::set_enabled(const std::string& label, bool enabled) {
  return shell_.set_window_enabled(label, enabled) ? std::string() : missing(label);
}

std::string GtkWindowHost::show(const std::string& label) {
  GtkWindow* w = shell_.gtk_window(label);
  if (!w) return missing(label);
  gtk_widget_show_all(GTK_WIDGET(w));
  return {};
}

void GtkWindowHost::destroy(const std::string& label) { shell_.close_window(label); }

std::string GtkWindowHost::request_close(const std::string& label) {
  if (!shell_.window_exists(label)) return missing(label);
  // After the current call has been answered, as the title bar's button would.
  Shell* shell = &shell_;
  shell_.post_to_ui([shell, label] { shell->close_window_request(label); });
  return {};
}

std::string GtkWindowHost::align_viewport(const std::string& label) {
  GtkWindow* w = shell_.gtk_window(label);
  if (!w) return missing(label);
  // The web view is the window's only child: GTK keeps it over the whole inner area.
  if (GtkWidget* view = gtk_bin_get_child(GTK_BIN(w))) gtk_widget_queue_resize(view);
  return {};
}

std::string GtkWindowHost::set_theme(const std::string& label, WindowTheme theme) {
  GtkWindow* w = shell_.gtk_window(label);
  if (!w) return missing(label);
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w));
#ifdef GDK_WINDOWING_X11
  // The title bar and frame follow the window's theme variant; none set follows the system.
  if (gdk && GDK_IS_X11_WINDOW(gdk))
    gdk_x11_window_set_theme_variant(gdk, theme == WindowTheme::Dark    ? const_cast<char*>("dark")
                                          : theme == WindowTheme::Light ? const_cast<char*>("light")
                                                                        : nullptr);
#endif
  return {};
}

std::string GtkWindowHost::apply_webview_theme(const std::string& label, WindowTheme) {
  GtkWindow* w = shell_.gtk_window(label);
  if (!w) return missing(label);
  // The shell's web views never show their default context menus. WebKitGTK has no preferred
  // colour scheme per web view; the page applies the theme of its address itself.
  return {};
}

void* GtkWindowHost::native_window(const std::string& label) { return shell_.gtk_window(label); }

}  // namespace zarvo::platform
