// The desktop program for GUI tests: it records every command call of the page in
// $ZARVO_TEST_REPORT and answers commands of its own:
//   zarvo_test_report {..}   appends the argument object as one JSON line to $ZARVO_TEST_REPORT;
//   zarvo_test_echo {bytes, as}  answers the bytes back raw (as "raw") or as a JSON byte array;
//   zarvo_test_echo_value {value}  answers the JSON value back;
//   zarvo_test_windows {}        answers the program's top-level windows: title, visible,
//                                sensitive, owner (the title of the window it stays above),
//                                whether it has a taskbar entry and, for a dialog, whether its
//                                accepting button can be pressed (null for other windows);
//   zarvo_test_inbox {}          answers the JSON files waiting in $ZARVO_TEST_INBOX (in name
//                                order) as a list and removes them: requests of a test to the page;
//   zarvo_test_toplevels {}      answers the names of the toolkit's top-level windows, hidden
//                                ones included;
//   zarvo_test_tooltips {}       answers the texts of the tooltips on screen;
//   zarvo_test_tooltip_offered {}  answers whether the main window's web view would give a tooltip
//                                for the place under the pointer if the toolkit asked it now;
//   zarvo_test_replace_after_read {path, with}  the next read_pdf_path of `path` moves the file
//                                `with` over it once the command has opened the file, before the
//                                answer travels;
//   zarvo_test_run_script {label, script}  runs the script in the page of the window `label`;
//   zarvo_test_ui_gap {}         answers the longest time, in milliseconds, that the UI thread went
//                                without turning its main loop (a 2 ms heartbeat) since the last
//                                such call, and starts measuring anew.
// With $ZARVO_TEST_SCRIPT naming a file, that script runs in the main window's page after the
// bridge and before the page's own scripts. With $ZARVO_TEST_PLAIN_WINDOW set, a window
// "test-plain" without the bridge shows "plain.html"; each title that page sets is reported as
// {"kind": "plain", "title": ...}.
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "src/app/run.h"
#include "src/window_shell/shell.h"

namespace {

std::mutex report_mu;
std::mutex replace_mu;
std::map<std::string, std::string> replace_after_read;  // path -> the file moved over it
zarvo::platform::Shell* the_shell = nullptr;             // set once the shell has started
// The UI thread's heartbeat: when it last beat, and the longest gap between beats so far (both
// touched on the UI thread only).
gint64 last_beat_us = 0;
gint64 longest_gap_us = 0;

void append_report(const std::string& line) {
  const char* path = std::getenv("ZARVO_TEST_REPORT");
  if (!path) return;
  std::lock_guard<std::mutex> lk(report_mu);
  std::ofstream out(path, std::ios::app);
  out << line << "\n";
}

void collect_label_texts(GtkWidget* widget, std::string& out) {
  if (GTK_IS_LABEL(widget)) out += gtk_label_get_text(GTK_LABEL(widget));
  if (GTK_IS_CONTAINER(widget))
    gtk_container_forall(GTK_CONTAINER(widget), +[](GtkWidget* child, gpointer text) {
      collect_label_texts(child, *static_cast<std::string*>(text));
    }, &out);
}

bool test_hook(zarvo::CommandCall& call, std::function<void(zarvo::CommandResult)>& respond) {
  // Every call of the page is recorded, so tests can follow what the page asks of the back-end.
  // The test's own polling is left out.
  if (call.name != "zarvo_test_inbox" && call.name != "zarvo_test_toplevels" && call.name != "zarvo_test_windows" &&
      call.name != "zarvo_test_tooltips" && call.name != "zarvo_test_tooltip_offered" &&
      call.name != "zarvo_test_run_script" && call.name != "zarvo_test_ui_gap") {
    nlohmann::json seen = {{"kind", "call"}, {"name", call.name}};
    if (call.args) seen["args"] = *call.args;
    append_report(seen.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  }
  if (call.name == "zarvo_test_report") {
    if (call.args) append_report(call.args->dump());
    respond(zarvo::CommandResult::ok(nullptr));
    return true;
  }
  if (call.name == "zarvo_test_inbox") {
    nlohmann::json requests = nlohmann::json::array();
    const char* inbox = std::getenv("ZARVO_TEST_INBOX");
    std::error_code ec;
    std::vector<std::filesystem::path> files;
    if (inbox)
      for (const auto& entry : std::filesystem::directory_iterator(inbox, ec))
        if (entry.path().extension() == ".json") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
      std::ifstream in(file, std::ios::binary);
      nlohmann::json request = nlohmann::json::parse(in, nullptr, false);
      in.close();
      // A file not yet whole waits for the next call, and so do the requests after it.
      if (request.is_discarded()) break;
      requests.push_back(std::move(request));
      std::filesystem::remove(file, ec);
    }
    respond(zarvo::CommandResult::ok(std::move(requests)));
    return true;
  }
  if (call.name == "zarvo_test_toplevels") {
    nlohmann::json names = nlohmann::json::array();
    GList* windows = gtk_window_list_toplevels();
    for (GList* l = windows; l; l = l->next) names.push_back(gtk_widget_get_name(GTK_WIDGET(l->data)));
    g_list_free(windows);
    respond(zarvo::CommandResult::ok(std::move(names)));
    return true;
  }
  if (call.name == "zarvo_test_tooltips") {
    nlohmann::json texts = nlohmann::json::array();
    GList* windows = gtk_window_list_toplevels();
    for (GList* l = windows; l; l = l->next) {
      GtkWidget* w = GTK_WIDGET(l->data);
      if (std::string(G_OBJECT_TYPE_NAME(w)) != "GtkTooltipWindow" || !gtk_widget_get_mapped(w)) continue;
      std::string text;
      collect_label_texts(w, text);
      texts.push_back(text);
    }
    g_list_free(windows);
    respond(zarvo::CommandResult::ok(std::move(texts)));
    return true;
  }
  if (call.name == "zarvo_test_tooltip_offered") {
    // Runs on the UI thread: asks the view as the toolkit asks it before it shows a tooltip.
    GtkWindow* main = the_shell ? the_shell->gtk_window("main") : nullptr;
    GtkWidget* view = main ? gtk_bin_get_child(GTK_BIN(main)) : nullptr;
    GdkWindow* window = view ? gtk_widget_get_window(view) : nullptr;
    if (!window) {
      respond(zarvo::CommandResult::fail("no main window"));
      return true;
    }
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(window)));
    int x = 0, y = 0;
    gdk_window_get_device_position(window, pointer, &x, &y, nullptr);
    if (!gtk_widget_get_has_window(view)) {
      GtkAllocation area;
      gtk_widget_get_allocation(view, &area);
      x -= area.x;
      y -= area.y;
    }
    GObject* scratch = G_OBJECT(g_object_new(GTK_TYPE_TOOLTIP, nullptr));
    gboolean offered = FALSE;
    g_signal_emit_by_name(view, "query-tooltip", x, y, FALSE, scratch, &offered);
    g_object_unref(scratch);
    respond(zarvo::CommandResult::ok(static_cast<bool>(offered)));
    return true;
  }
  if (call.name == "zarvo_test_echo") {
    zarvo::Args args(call);
    try {
      auto bytes = args.bytes("bytes");
      auto as = args.opt_text("as").value_or("raw");
      respond(as == "raw" ? zarvo::CommandResult::raw(std::move(bytes))
                          : zarvo::CommandResult::json_bytes(std::move(bytes)));
    } catch (const std::exception& e) {
      respond(zarvo::CommandResult::fail(e.what()));
    }
    return true;
  }
  if (call.name == "zarvo_test_echo_value") {
    zarvo::Args args(call);
    try {
      respond(zarvo::CommandResult::ok(args.value("value")));
    } catch (const std::exception& e) {
      respond(zarvo::CommandResult::fail(e.what()));
    }
    return true;
  }
  if (call.name == "zarvo_test_run_script") {
    // Runs on the UI thread, where every command call arrives.
    zarvo::Args args(call);
    try {
      const std::string label = args.text("label");
      const std::string script = args.text("script");
      respond(the_shell && the_shell->run_script(label, script)
                  ? zarvo::CommandResult::ok(true)
                  : zarvo::CommandResult::fail("no window " + label));
    } catch (const std::exception& e) {
      respond(zarvo::CommandResult::fail(e.what()));
    }
    return true;
  }
  if (call.name == "zarvo_test_windows") {
    // Runs on the UI thread, where every command call arrives.
    nlohmann::json windows = nlohmann::json::array();
    GList* tops = gtk_window_list_toplevels();
    for (GList* l = tops; l; l = l->next) {
      GtkWindow* w = GTK_WINDOW(l->data);
      const char* title = gtk_window_get_title(w);
      if (!title) continue;
      GtkWindow* owner = gtk_window_get_transient_for(w);
      const char* owner_title = owner ? gtk_window_get_title(owner) : nullptr;
      nlohmann::json accepts = nullptr;
      if (GTK_IS_DIALOG(w)) {
        GtkWidget* ok = gtk_dialog_get_widget_for_response(GTK_DIALOG(w), GTK_RESPONSE_OK);
        accepts = ok != nullptr && gtk_widget_is_sensitive(ok);
      }
      windows.push_back({{"title", title},
                         {"visible", static_cast<bool>(gtk_widget_get_visible(GTK_WIDGET(w)))},
                         {"sensitive", static_cast<bool>(gtk_widget_get_sensitive(GTK_WIDGET(w)))},
                         {"owner", owner_title ? nlohmann::json(owner_title) : nlohmann::json(nullptr)},
                         {"taskbar", !gtk_window_get_skip_taskbar_hint(w)},
                         {"accepts", accepts}});
    }
    g_list_free(tops);
    respond(zarvo::CommandResult::ok(windows));
    return true;
  }
  if (call.name == "zarvo_test_ui_gap") {
    // Runs on the UI thread, where every command call arrives.
    const gint64 now = g_get_monotonic_time();
    const gint64 gap = std::max(longest_gap_us, now - last_beat_us);
    longest_gap_us = 0;
    last_beat_us = now;
    respond(zarvo::CommandResult::ok(static_cast<double>(gap) / 1000.0));
    return true;
  }
  if (call.name == "zarvo_test_replace_after_read") {
    zarvo::Args args(call);
    std::lock_guard<std::mutex> lk(replace_mu);
    replace_after_read[args.text("path")] = args.text("with");
    respond(zarvo::CommandResult::ok(nullptr));
    return true;
  }
  const nlohmann::json* args = call.args && call.args->is_object() ? &*call.args : nullptr;
  auto path_arg = args ? args->find("path") : nlohmann::json::const_iterator();
  if (call.name == "read_pdf_path" && args && path_arg != args->end() && path_arg->is_string()) {
    const std::string path = path_arg->get<std::string>();
    std::lock_guard<std::mutex> lk(replace_mu);
    auto it = replace_after_read.find(path);
    if (it != replace_after_read.end()) {
      const std::string with = it->second;
      replace_after_read.erase(it);
      // The command has opened (or read) the file when it answers; the answer travels after.
      respond = [inner = std::move(respond), path, with](zarvo::CommandResult result) {
        std::rename(with.c_str(), path.c_str());
        inner(std::move(result));
      };
    }
  }
  return false;
}

std::string test_script() {
  const char* path = std::getenv("ZARVO_TEST_SCRIPT");
  if (!path || !*path) return {};
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void open_plain_window(zarvo::platform::Shell& shell) {
  if (!std::getenv("ZARVO_TEST_PLAIN_WINDOW")) return;
  zarvo::platform::WindowSpec spec;
  spec.label = "test-plain";
  spec.title = "Plain window";
  spec.page = "plain.html";
  spec.bridge = false;
  std::string error;
  if (!shell.create_window(spec, error)) {
    append_report(nlohmann::json{{"kind", "plain"}, {"error", error}}.dump());
    return;
  }
  GtkWidget* view = gtk_bin_get_child(GTK_BIN(shell.gtk_window("test-plain")));
  g_signal_connect(view, "notify::title", G_CALLBACK(+[](WebKitWebView* v, GParamSpec*, gpointer) {
                     const char* title = webkit_web_view_get_title(v);
                     if (title && *title) append_report(nlohmann::json{{"kind", "plain"}, {"title", title}}.dump());
                   }),
                   nullptr);
}

void started(zarvo::platform::Shell& shell) {
  the_shell = &shell;
  open_plain_window(shell);
  last_beat_us = g_get_monotonic_time();
  g_timeout_add(2, +[](gpointer) -> gboolean {
    const gint64 now = g_get_monotonic_time();
    longest_gap_us = std::max(longest_gap_us, now - last_beat_us);
    last_beat_us = now;
    return G_SOURCE_CONTINUE;
  }, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  return zarvo::run(argc, argv, zarvo::platform::kPageAssets,
                    zarvo::TestSeams{test_hook, test_script(), started});
}
