#include "src/window_shell/file_drops.h"

#include <cstring>

namespace zarvo::platform {

namespace {

constexpr const char* kUriList = "text/uri-list";

// What one view knows of the file drag over it.
struct DragState {
  FileDragSink sink;
  GdkDragContext* current = nullptr;  // the file drag over the view, referenced
  bool dropping = false;              // its data has been asked for at the drop
  int drop_x = 0, drop_y = 0;
  guint pending_leave = 0;            // idle source that reports the leave
};

void forget_drag(DragState* s) {
  if (s->pending_leave) {
    g_source_remove(s->pending_leave);
    s->pending_leave = 0;
  }
  if (s->current) g_object_unref(s->current);
  s->current = nullptr;
  s->dropping = false;
}

void emit(DragState* s, nlohmann::json event) {
  if (s->sink) s->sink(event);
}

nlohmann::json at(const char* type, int x, int y) {
  return {{"type", type}, {"position", {{"x", x}, {"y", y}}}};
}

// A drag from another widget or program that offers a list of files.
bool is_file_drag(GtkWidget* view, GdkDragContext* context) {
  if (gtk_drag_get_source_widget(context) == view) return false;
  GdkAtom uri_list = gdk_atom_intern_static_string(kUriList);
  for (GList* t = gdk_drag_context_list_targets(context); t; t = t->next)
    if (GDK_POINTER_TO_ATOM(t->data) == uri_list) return true;
  return false;
}

GdkDragAction chosen_action(DragState* s, GdkDragContext* context) {
  if (!s->sink) return static_cast<GdkDragAction>(0);
  // A copy where the source offers one: the dragged files are only read, never moved.
  if (gdk_drag_context_get_actions(context) & GDK_ACTION_COPY) return GDK_ACTION_COPY;
  return gdk_drag_context_get_suggested_action(context);
}

void end_with_leave(DragState* s) {
  forget_drag(s);
  emit(s, {{"type", "leave"}});
}

gboolean report_leave(gpointer data) {
  auto* s = static_cast<DragState*>(data);
  s->pending_leave = 0;
  end_with_leave(s);
  return G_SOURCE_REMOVE;
}

gboolean on_motion(GtkWidget* view, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
  auto* s = static_cast<DragState*>(data);
  if (context != s->current) {
    if (!is_file_drag(view, context)) return FALSE;
    if (s->current) end_with_leave(s);  // an earlier drag that never said goodbye
    s->current = GDK_DRAG_CONTEXT(g_object_ref(context));
    emit(s, at("enter", x, y));
  } else {
    // Left and came back before the leave was reported: still the same drag over the view.
    if (s->pending_leave) {
      g_source_remove(s->pending_leave);
      s->pending_leave = 0;
    }
    emit(s, at("over", x, y));
  }
  gdk_drag_status(context, chosen_action(s, context), time);
  return TRUE;
}

void on_leave(GtkWidget* view, GdkDragContext* context, guint, gpointer data) {
  auto* s = static_cast<DragState*>(data);
  if (context != s->current) return;
  g_signal_stop_emission_by_name(view, "drag-leave");
  // The toolkit also sends a leave just before the drop: the leave is reported only when no drop
  // follows in the same turn of the main loop.
  if (!s->dropping && !s->pending_leave) s->pending_leave = g_idle_add(report_leave, s);
}

gboolean on_drop(GtkWidget* view, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
  auto* s = static_cast<DragState*>(data);
  if (context != s->current) {
    if (!is_file_drag(view, context)) return FALSE;
    forget_drag(s);
    s->current = GDK_DRAG_CONTEXT(g_object_ref(context));
  }
  if (s->pending_leave) {
    g_source_remove(s->pending_leave);
    s->pending_leave = 0;
  }
  if (!s->sink) {
    gtk_drag_finish(context, FALSE, FALSE, time);
    forget_drag(s);
    return TRUE;
  }
  // Only now is the file list asked of the source.
  s->dropping = true;
  s->drop_x = x;
  s->drop_y = y;
  gtk_drag_get_data(view, context, gdk_atom_intern_static_string(kUriList), time);
  return TRUE;
}

void on_data(GtkWidget* view, GdkDragContext* context, gint, gint, GtkSelectionData* selection, guint, guint time,
             gpointer data) {
  auto* s = static_cast<DragState*>(data);
  if (context != s->current || !s->dropping) return;
  g_signal_stop_emission_by_name(view, "drag-data-received");
  std::vector<std::string> paths;
  if (gtk_selection_data_get_length(selection) >= 0) {
    gchar** uris = gtk_selection_data_get_uris(selection);
    if (uris) paths = paths_of_uris(uris);
    g_strfreev(uris);
  }
  gtk_drag_finish(context, paths.empty() ? FALSE : TRUE, FALSE, time);
  nlohmann::json event = at("drop", s->drop_x, s->drop_y);
  event["paths"] = paths;
  forget_drag(s);
  emit(s, event);
}

}  // namespace

std::vector<std::string> paths_of_uris(const char* const* uris) {
  std::vector<std::string> paths;
  if (!uris) return paths;
  for (const char* const* u = uris; *u; ++u) {
    gchar* host = nullptr;
    gchar* file = g_filename_from_uri(*u, &host, nullptr);
    // A file on another machine is no local path.
    if (file && (!host || std::strcmp(host, "localhost") == 0)) {
      gchar* text = g_utf8_make_valid(file, -1);
      paths.emplace_back(text);
      g_free(text);
    }
    g_free(file);
    g_free(host);
  }
  return paths;
}

void attach_file_drops(GtkWidget* view, FileDragSink sink) {
  auto* s = new DragState();
  s->sink = std::move(sink);
  g_object_set_data_full(G_OBJECT(view), "zarvo-file-drops", s, [](gpointer p) {
    auto* state = static_cast<DragState*>(p);
    forget_drag(state);
    delete state;
  });
  // Connected before WebKit's own handlers run (they are the class's), so these see every drag
  // first and stop the ones they take.
  g_signal_connect(view, "drag-motion", G_CALLBACK(on_motion), s);
  g_signal_connect(view, "drag-leave", G_CALLBACK(on_leave), s);
  g_signal_connect(view, "drag-drop", G_CALLBACK(on_drop), s);
  g_signal_connect(view, "drag-data-received", G_CALLBACK(on_data), s);
}

}  // namespace zarvo::platform
