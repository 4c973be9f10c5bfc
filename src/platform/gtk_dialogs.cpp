/*
 * Shows GTK's native file choosers and holds the program-wide choice of dialog implementation.
 * Each GtkDialogs method builds a chooser, sets it up, runs it modally, copies the chosen paths
 * out and then releases it. dialogs() hands out the installed implementation, making the GTK one
 * on first use, while set_dialogs() replaces it. Both work under one mutex, which is not held
 * while a dialog is open.
 */
#include "src/platform/gtk_dialogs.h"

#include <gtk/gtk.h>

#include <cstring>
#include <mutex>

namespace zarvo {

namespace platform {

// Only ASCII letters get a two-case bracket; digits and the bytes of other UTF-8 characters pass
// through unchanged. For example, "7z" becomes "*.7[zZ]".
std::string any_case_pattern(const std::string& extension) {
  std::string out = "*.";
  for (char c : extension) {
    char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    char upper = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    if (lower != upper) {
      out += '[';
      out += lower;
      out += upper;
      out += ']';
    } else if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') {
      out += '[';  // a literal inside a bracket expression
      out += c;
      out += ']';
    } else {
      out += c;
    }
  }
  return out;
}

namespace {

// The main window is the dialogs' parent: the visible toplevel whose title starts with the
// product name.
GtkWindow* main_window() {
  GtkWindow* found = nullptr;
  // The caller owns the list but not the windows in it, so g_list_free releases only the list.
  GList* windows = gtk_window_list_toplevels();
  for (GList* l = windows; l; l = l->next) {
    GtkWindow* w = GTK_WINDOW(l->data);
    const char* title = gtk_window_get_title(w);
    // Compares the 9 characters of "Zarvo PDF", so a title with more text after them still
    // matches. Dialogs are skipped so that one is never taken as the parent.
    if (title && std::strncmp(title, "Zarvo PDF", 9) == 0 && gtk_widget_get_visible(GTK_WIDGET(w)) &&
        !GTK_IS_DIALOG(w)) {
      found = w;
      break;
    }
  }
  g_list_free(windows);
  return found;
}

// Each filter gets one pattern for each extension, and a file passes when any of them matches.
// With no filters the chooser is left unrestricted.
void add_filters(GtkFileChooser* chooser, const std::vector<DialogFilter>& filters) {
  for (const DialogFilter& f : filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name.c_str());
    for (const std::string& ext : f.extensions) gtk_file_filter_add_pattern(filter, any_case_pattern(ext).c_str());
    gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
  }
}

void set_start_folder(GtkFileChooser* chooser, const std::optional<std::filesystem::path>& folder) {
  if (folder && !folder->empty()) gtk_file_chooser_set_current_folder(chooser, folder->c_str());
}

// The buttons carry GTK's own labels in GTK's own translation (its "gtk30" domain), so that they
// speak the language of the rest of the dialog.
GtkFileChooserNative* new_dialog(const std::string& title, GtkFileChooserAction action, const char* accept) {
  // A null title selects the toolkit's own, and a null parent is accepted when no main window is
  // found. The caller owns the returned object and must unref it.
  return gtk_file_chooser_native_new(title.empty() ? nullptr : title.c_str(), main_window(), action,
                                     g_dgettext("gtk30", accept), g_dgettext("gtk30", "_Cancel"));
}

// Runs the dialog in its own modal loop; true when the user accepted.
bool run(GtkFileChooserNative* dialog) {
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  gint response = gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog));
  return response == GTK_RESPONSE_ACCEPT;
}

// Copies the path before freeing GTK's string. A null name, for a choice without a local path,
// gives nullopt just like a cancelled dialog.
std::optional<std::filesystem::path> chosen_one(GtkFileChooser* chooser) {
  gchar* name = gtk_file_chooser_get_filename(chooser);
  if (!name) return std::nullopt;
  std::filesystem::path p = name;
  g_free(name);
  return p;
}

// Holds no state of its own: each call creates its own chooser and drops it before returning.
class GtkDialogs final : public Dialogs {
 public:
  std::vector<std::filesystem::path> open_files(const OpenDialogRequest& request) override {
    std::vector<std::filesystem::path> out;
    GtkFileChooserNative* dialog = new_dialog(request.title, GTK_FILE_CHOOSER_ACTION_OPEN, "_Open");
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    gtk_file_chooser_set_select_multiple(chooser, request.multiple);
    add_filters(chooser, request.filters);
    set_start_folder(chooser, request.start_folder);
    if (run(dialog)) {
      GSList* names = gtk_file_chooser_get_filenames(chooser);
      for (GSList* l = names; l; l = l->next) out.emplace_back(static_cast<const char*>(l->data));
      // Both the list and each name in it belong to the caller, so both are freed once the paths
      // have been copied.
      g_slist_free_full(names, g_free);
    }
    // The selection is read from the chooser, so this release has to come after the names are
    // fetched.
    g_object_unref(dialog);
    return out;
  }

  std::optional<std::filesystem::path> pick_folder(const FolderDialogRequest& request) override {
    GtkFileChooserNative* dialog = new_dialog(request.title, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Select");
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    gtk_file_chooser_set_create_folders(chooser, TRUE);
    set_start_folder(chooser, request.start_folder);
    std::optional<std::filesystem::path> out;
    if (run(dialog)) out = chosen_one(chooser);
    g_object_unref(dialog);
    return out;
  }

  std::optional<std::filesystem::path> save_file(const SaveDialogRequest& request) override {
    GtkFileChooserNative* dialog = new_dialog(request.title, GTK_FILE_CHOOSER_ACTION_SAVE, "_Save");
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    // GTK itself asks before an existing file is chosen, so an accepted path may name a file that
    // is already there.
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    gtk_file_chooser_set_create_folders(chooser, TRUE);
    add_filters(chooser, request.filters);
    set_start_folder(chooser, request.start_folder);
    // This fills in a suggested name that need not exist yet, unlike a call that selects an
    // existing file.
    if (!request.default_name.empty()) gtk_file_chooser_set_current_name(chooser, request.default_name.c_str());
    std::optional<std::filesystem::path> out;
    if (run(dialog)) out = chosen_one(chooser);
    g_object_unref(dialog);
    return out;
  }
};

}  // namespace

std::shared_ptr<Dialogs> make_gtk_dialogs() { return std::make_shared<GtkDialogs>(); }

}  // namespace platform

namespace {
// Guards both the current implementation and the retired list.
std::mutex g_dialogs_mu;
std::shared_ptr<Dialogs> g_dialogs;
// A replaced implementation stays alive: a caller may still hold the reference dialogs() gave it.
std::vector<std::shared_ptr<Dialogs>> g_retired;
}  // namespace

Dialogs& dialogs() {
  std::lock_guard<std::mutex> lk(g_dialogs_mu);
  if (!g_dialogs) g_dialogs = platform::make_gtk_dialogs();
  return *g_dialogs;
}

// The old implementation is moved to g_retired, which is never emptied, so each replacement keeps
// one more object until exit. Passing null makes the next dialogs() call create the GTK dialogs
// again.
void set_dialogs(std::shared_ptr<Dialogs> implementation) {
  std::lock_guard<std::mutex> lk(g_dialogs_mu);
  if (g_dialogs) g_retired.push_back(std::move(g_dialogs));
  g_dialogs = std::move(implementation);
}

}  // namespace zarvo
