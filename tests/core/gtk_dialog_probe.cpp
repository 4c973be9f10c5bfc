// Shows the real GTK dialogs under a display (run by CTest through xvfb-run) and answers them
// like a user: the save dialog by typing into it with xdotool, the others through the file
// chooser widget. A worker thread asks for each dialog the way command tasks do, through
// run_on_ui_sync, while the GTK main loop runs on the main thread.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "src/lib/ui_dialogs.h"
#include "src/platform/gtk_dialogs.h"

namespace fs = std::filesystem;

namespace {

int g_failures = 0;
void check(bool ok, const std::string& what) {
  std::printf("%s: %s\n", ok ? "ok" : "FAILED", what.c_str());
  if (!ok) ++g_failures;
}

// run_on_ui_sync as the shell does it: hand the closure to the GTK main context and wait.
class ProbeApp : public zarvo::AppHandle {
 public:
  void emit_all(const std::string&, const nlohmann::json&) override {}
  void emit_to(const std::string&, const std::string&, const nlohmann::json&) override {}
  void run_on_ui_sync(const std::function<void()>& fn) override {
    struct Job {
      const std::function<void()>* fn = nullptr;
      std::mutex mu;
      std::condition_variable cv;
      bool done = false;
    } job;
    job.fn = &fn;
    g_main_context_invoke(
        nullptr,
        [](gpointer data) -> gboolean {
          auto* j = static_cast<Job*>(data);
          (*j->fn)();
          std::lock_guard<std::mutex> lk(j->mu);
          j->done = true;
          j->cv.notify_all();
          return G_SOURCE_REMOVE;
        },
        &job);
    std::unique_lock<std::mutex> lk(job.mu);
    job.cv.wait(lk, [&] { return job.done; });
  }
  void post_to_ui(std::function<void()>) override {}
  void exit(int) override {}
  bool window_exists(const std::string&) override { return true; }
  bool focus_window(const std::string&) override { return true; }
  bool restore_show_focus_window(const std::string&) override { return true; }
};

enum class Step { Idle, SaveByTyping, OpenTwo, PickFolder, Cancel };
std::mutex g_step_mu;
Step g_step = Step::Idle;
GtkWindow* g_main = nullptr;
fs::path g_dir;
GtkWidget* g_handled = nullptr;
bool g_typing_started = false;
int g_polls = 0;

Step current_step() {
  std::lock_guard<std::mutex> lk(g_step_mu);
  return g_step;
}
void set_step(Step s) {
  std::lock_guard<std::mutex> lk(g_step_mu);
  g_step = s;
  g_handled = nullptr;
  g_typing_started = false;
  g_polls = 0;
}

GtkWidget* open_chooser() {
  GtkWidget* found = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* l = windows; l; l = l->next)
    if (GTK_IS_FILE_CHOOSER_DIALOG(l->data) && gtk_widget_get_mapped(GTK_WIDGET(l->data))) found = GTK_WIDGET(l->data);
  g_list_free(windows);
  return found;
}

// Whether the X server has put the window on screen (GTK's mapped flag is set before it has).
bool on_screen(GtkWidget* window) {
  GdkWindow* w = gtk_widget_get_window(window);
  return w && !(gdk_window_get_state(w) & GDK_WINDOW_STATE_WITHDRAWN);
}

std::string folder_of(GtkFileChooser* c) {
  gchar* f = gtk_file_chooser_get_current_folder(c);
  std::string out = f ? f : "";
  g_free(f);
  return out;
}

bool filter_accepts(GtkFileFilter* filter, const char* name) {
  GtkFileFilterInfo info{};
  info.contains = static_cast<GtkFileFilterFlags>(GTK_FILE_FILTER_DISPLAY_NAME | GTK_FILE_FILTER_FILENAME);
  std::string full = (g_dir / name).string();
  info.filename = full.c_str();
  info.display_name = name;
  return gtk_file_filter_filter(filter, &info);
}

// The labels a dialog's buttons must carry in the language the probe runs in: the file chooser's
// own translations, so the buttons speak the language of the rest of the dialog.
struct ButtonLabels {
  const char* cancel;
  const char* save;
  const char* open;
  const char* select;
};
ButtonLabels expected_labels() {
  const char* messages = setlocale(LC_MESSAGES, nullptr);
  const std::string language = messages ? std::string(messages).substr(0, 2) : "";
  if (language == "de") return {"_Abbrechen", "_Speichern", "Ö_ffnen", "Aus_wählen"};
  if (language == "th") return {"_ยกเลิก", "_บันทึก", "_เปิด", "เ_ลือก"};
  return {"_Cancel", "_Save", "_Open", "_Select"};
}

std::string button_label(GtkWidget* dialog, gint response) {
  GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), response);
  const char* label = button && GTK_IS_BUTTON(button) ? gtk_button_get_label(GTK_BUTTON(button)) : nullptr;
  return label ? label : "<none>";
}

void check_buttons(GtkWidget* dialog, const char* accept) {
  const std::string cancel = button_label(dialog, GTK_RESPONSE_CANCEL);
  const std::string accepting = button_label(dialog, GTK_RESPONSE_ACCEPT);
  check(cancel == expected_labels().cancel, "the cancel button speaks the dialog's language: " + cancel);
  check(accepting == accept, "the accepting button speaks the dialog's language: " + accepting);
}

// Plays the user: called every 50 ms on the main loop, also while a dialog runs its own loop.
gboolean answer(gpointer) {
  Step step = current_step();
  GtkWidget* dialog = open_chooser();
  if (step == Step::Idle || !dialog) return G_SOURCE_CONTINUE;
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  const bool first_look = g_handled != dialog;
  g_handled = dialog;
  ++g_polls;
  if (first_look) check(gtk_window_get_transient_for(GTK_WINDOW(dialog)) == g_main, "the main window is the parent");

  switch (step) {
    case Step::SaveByTyping: {
      if (first_look) {
        check_buttons(dialog, expected_labels().save);
        gchar* name = gtk_file_chooser_get_current_name(chooser);
        check(name && std::string(name) == "Report.pdf", "save dialog proposes the default name");
        g_free(name);
        GSList* filters = gtk_file_chooser_list_filters(chooser);
        check(g_slist_length(filters) == 1 &&
                  std::string(gtk_file_filter_get_name(GTK_FILE_FILTER(filters->data))) == "PDF documents",
              "save dialog has the named filter");
        if (filters) {
          GtkFileFilter* f = GTK_FILE_FILTER(filters->data);
          check(filter_accepts(f, "a.pdf") && filter_accepts(f, "B.PDF") && filter_accepts(f, "c.Pdf") &&
                    !filter_accepts(f, "c.txt") && !filter_accepts(f, "pdf"),
                "the filter matches .pdf in any letter case and nothing else");
        }
        g_slist_free(filters);
      }
      // Once the window is on screen and the dialog shows its start folder (or never does, within
      // the polls an answer may take), type a new name over the selected stem as soon as the window
      // has the keyboard focus, and press Return.
      if (!g_typing_started && on_screen(dialog) && (folder_of(chooser) == g_dir.string() || g_polls > 100)) {
        check(folder_of(chooser) == g_dir.string(), "save dialog starts in the given folder: " + folder_of(chooser));
        g_typing_started = true;
        Window xid = gdk_x11_window_get_xid(gtk_widget_get_window(dialog));
        std::string id = std::to_string(xid);
        const gchar* type_argv[] = {"xdotool", "windowfocus", "--sync", id.c_str(), "key", "ctrl+a",
                                    "type", "--delay", "20", "Typed Name.pdf", nullptr};
        const gchar* enter_argv[] = {"xdotool", "key", "Return", nullptr};
        bool started = true;
        for (const gchar** argv : {type_argv, enter_argv}) {
          gint status = 0;
          GError* error = nullptr;
          started = started && g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr,
                                            nullptr, nullptr, nullptr, &status, &error) &&
                    status == 0;
          if (error) g_error_free(error);
        }
        if (!started) {
          check(false, "xdotool runs");
          gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
        }
      }
      break;
    }
    case Step::OpenTwo:
      // "Select all" picks what the filter shows: both PDFs whatever the letter case, not c.txt.
      if (first_look) {
        check(gtk_file_chooser_get_select_multiple(chooser), "open dialog allows several files");
        check_buttons(dialog, expected_labels().open);
      }
      if (g_polls > 4) {
        gtk_file_chooser_select_all(chooser);
        GSList* chosen = gtk_file_chooser_get_filenames(chooser);
        guint n = g_slist_length(chosen);
        g_slist_free_full(chosen, g_free);
        if (n >= 2 || g_polls > 100) gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
      }
      break;
    case Step::PickFolder:
      if (first_look) {
        check(std::string(gtk_window_get_title(GTK_WINDOW(dialog)) ?: "") == "Choose folder for split PDFs",
              "folder picker has its title");
        check(gtk_file_chooser_get_action(chooser) == GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "folder picker picks folders");
        check_buttons(dialog, expected_labels().select);
      }
      if (g_polls > 4) {
        // The folder's listing loads in the background; select until the choice holds.
        gtk_file_chooser_select_filename(chooser, (g_dir / "sub").c_str());
        gchar* f = gtk_file_chooser_get_filename(chooser);
        bool ready = f && std::string(f) == (g_dir / "sub").string();
        g_free(f);
        if (ready || g_polls > 100) gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
      }
      break;
    case Step::Cancel:
      gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
      break;
    case Step::Idle:
      break;
  }
  return G_SOURCE_CONTINUE;
}

void run_sequence(ProbeApp& app) {
  zarvo::SaveDialogRequest save;
  save.filters = {{"PDF documents", {"pdf"}}};
  save.default_name = "Report.pdf";
  save.start_folder = g_dir;
  set_step(Step::SaveByTyping);
  auto saved = zarvo::show_save_dialog(app, save);
  check(saved && *saved == g_dir / "Typed Name.pdf", "save dialog answers the typed path: " + (saved ? saved->string() : "<none>"));

  zarvo::OpenDialogRequest open;
  open.filters = {{"PDF documents", {"pdf"}}};
  open.multiple = true;
  open.start_folder = g_dir;
  set_step(Step::OpenTwo);
  auto opened = zarvo::show_open_dialog(app, open);
  std::set<fs::path> got(opened.begin(), opened.end());
  check(got == std::set<fs::path>{g_dir / "a.pdf", g_dir / "B.PDF"}, "open dialog answers the two PDFs that its filter shows");

  zarvo::FolderDialogRequest folder;
  folder.title = "Choose folder for split PDFs";
  folder.start_folder = g_dir;
  set_step(Step::PickFolder);
  auto picked = zarvo::show_folder_dialog(app, folder);
  check(picked && *picked == g_dir / "sub", "folder picker answers the chosen folder: " + (picked ? picked->string() : "<none>"));

  set_step(Step::Cancel);
  check(!zarvo::show_save_dialog(app, save).has_value(), "a cancelled save dialog answers nothing");
  set_step(Step::Cancel);
  check(zarvo::show_open_dialog(app, open).empty(), "a cancelled open dialog answers an empty list");
  set_step(Step::Idle);
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  // A locale asked for must be the one GTK runs in, or the labels checked would be English ones.
  if (const char* asked = std::getenv("LC_ALL"); asked && *asked) {
    const char* messages = setlocale(LC_MESSAGES, nullptr);
    check(messages && std::string(messages) == asked, std::string("the probe runs in the locale ") + asked);
  }
  char tmpl[] = "/tmp/zarvo-dialog-probe-XXXXXX";
  g_dir = ::mkdtemp(tmpl);
  for (const char* name : {"a.pdf", "B.PDF", "c.txt"}) std::ofstream(g_dir / name) << "%PDF-1.4\n";
  fs::create_directory(g_dir / "sub");

  g_main = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(g_main, "Zarvo PDF \u2014 dialog probe");
  gtk_window_set_default_size(g_main, 400, 300);
  gtk_widget_show_all(GTK_WIDGET(g_main));

  g_timeout_add(50, answer, nullptr);
  ProbeApp app;
  std::thread worker([&] {
    run_sequence(app);
    g_idle_add([](gpointer) -> gboolean {
      gtk_main_quit();
      return G_SOURCE_REMOVE;
    }, nullptr);
  });
  // A stuck dialog ends the probe instead of hanging the suite.
  g_timeout_add_seconds(90, [](gpointer) -> gboolean {
    check(false, "the dialogs finished in time");
    std::fflush(stdout);
    ::_exit(1);
  }, nullptr);
  gtk_main();
  worker.join();
  std::error_code ec;
  fs::remove_all(g_dir, ec);
  std::printf("%d failed\n", g_failures);
  return g_failures == 0 ? 0 : 1;
}
