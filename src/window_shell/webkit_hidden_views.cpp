/*
 * Loads, scripts and prints web pages in WebKitGTK views that sit in off-screen windows, with no
 * user present. The factory opens a view under a unique label, in the web context of its profile
 * folder, and starts a blank page in it; the caller then loads a document, runs scripts or prints,
 * and learns the outcomes through callbacks. Signal handlers refuse what would need a user and
 * report when loads start and end. They hold a bare pointer to the state that the view object
 * owns, so that object disconnects them before it lets go of anything.
 */
#include "src/window_shell/webkit_hidden_views.h"

#include <sys/stat.h>

#include <map>
#include <set>
#include <string>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace zarvo::platform {

namespace {

// What the signal handlers of one view share.
struct ViewState {
  std::string label;
  // Asked with the address of a navigation before it proceeds; when empty, such navigations are
  // refused.
  std::function<bool(const std::string&)> allow_navigation;
  // Gets false when a load starts and true when it ends, with the view's address at that moment,
  // or an empty string if it has none.
  std::function<void(bool, const std::string&)> on_load;
  GtkWidget* window = nullptr;
  // Holds a reference of its own besides the window's, so the pointer stays valid while the window
  // is being destroyed.
  WebKitWebView* view = nullptr;
  // A navigation waiting for the first blank page to finish loading.
  std::function<void(ViewState*)> after_blank;
};

// Starts loading the document and answers. A load that starts while the first blank page is still
// loading would cancel it, and the cancelled load's end would then be reported under the
// document's address; so the document waits for the blank page.
void navigate(ViewState* state, const std::string& url, const ViewCompletion& done) {
  // Copies the address and the callback, because it may run from the load-changed handler long
  // after navigate has returned. The state comes in as an argument from whoever runs it.
  auto go = [url, done](ViewState* s) {
    webkit_web_view_load_uri(s->view, url.c_str());
    done(std::nullopt);
  };
  // Right after open the blank page is usually still loading, so the document is parked here and
  // started by the load-changed handler; otherwise it starts at once, and the callback runs before
  // navigate returns.
  if (webkit_web_view_is_loading(state->view)) {
    state->after_blank = std::move(go);
  } else {
    go(state);
  }
}

// Runs before the document's own content. WebKit gives a linked style sheet that failed to load
// an empty sheet where other engines give none; this takes the sheet away from such a link, so a
// check for links without a sheet finds the failed ones.
constexpr const char* kFailedSheetScript =
    "document.addEventListener('error',function(e){var l=e.target;"
    "if(l instanceof HTMLLinkElement&&/(^|\\s)stylesheet(\\s|$)/i.test(l.rel))"
    "Object.defineProperty(l,'sheet',{configurable:true,get:function(){return null;}});},true);";

// Takes a captureless lambda or a plain function: the unary plus turns a lambda into a function
// pointer, which a capturing one could not become. The state goes along as the signal's user data,
// and the destructor later finds the handlers by that same pointer, so a handler connected with
// other data would not be disconnected there.
template <typename F>
void connect(gpointer instance, const char* signal, F handler, ViewState* state) {
  g_signal_connect_data(instance, signal, reinterpret_cast<GCallback>(+handler), state, nullptr,
                        static_cast<GConnectFlags>(0));
}

// GTK's printer that writes a file, by the name its file backend gives it: the backend names it
// through GTK's own translation domain, so the name follows the language of the session. The web
// process, started with the same environment, looks the printer up under that same name.
std::string file_printer_name() { return g_dgettext("gtk30", "Print to File"); }

// Takes over the error and frees it, so the caller must not touch it afterwards. The message is
// copied first; the fallback serves for a null error or one without a message.
std::string error_text(GError* error, const char* fallback) {
  std::string text = error && error->message ? error->message : fallback;
  if (error) g_error_free(error);
  return text;
}

// Returning TRUE tells WebKit that the decision was made here. FALSE leaves it to the default
// handling, which is where allowed navigations and response decisions end up.
gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                       gpointer data) {
  auto* state = static_cast<ViewState*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // Refusal is the default: a missing address or a missing callback counts as a no, and the
    // callback is not asked in either case.
    if (!uri || !state->allow_navigation || !state->allow_navigation(uri)) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
  }
  return FALSE;
}

// For the signals that return a boolean, TRUE means handled and keeps WebKit's default handler,
// such as a dialog or a menu, from running. Since nobody else answers after that, the handlers
// that receive a request object cancel or deny it before returning TRUE.
void connect_view_handlers(WebKitWebView* view, ViewState* state) {
  connect(view, "decide-policy", decide_policy, state);
  // Returning no widget refuses the new window.
  connect(view, "create", [](WebKitWebView*, WebKitNavigationAction*, gpointer) -> GtkWidget* { return nullptr; },
          state);
  connect(view, "context-menu",
          [](WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer) -> gboolean { return TRUE; },
          state);
  // Dialogs of every kind are answered as dismissed, without showing anything.
  connect(view, "script-dialog", [](WebKitWebView*, WebKitScriptDialog*, gpointer) -> gboolean { return TRUE; },
          state);
  connect(view, "run-file-chooser",
          [](WebKitWebView*, WebKitFileChooserRequest* request, gpointer) -> gboolean {
            webkit_file_chooser_request_cancel(request);
            return TRUE;
          },
          state);
  connect(view, "permission-request",
          [](WebKitWebView*, WebKitPermissionRequest* request, gpointer) -> gboolean {
            webkit_permission_request_deny(request);
            return TRUE;
          },
          state);
  connect(view, "authenticate",
          [](WebKitWebView*, WebKitAuthenticationRequest* request, gpointer) -> gboolean {
            webkit_authentication_request_cancel(request);
            return TRUE;
          },
          state);
  // Concerns printing that the page asks for, as with window.print(). It does not stop
  // print_to_pdf, which starts its own print operation.
  connect(view, "print", [](WebKitWebView*, WebKitPrintOperation*, gpointer) -> gboolean { return TRUE; }, state);
  connect(view, "enter-fullscreen", [](WebKitWebView*, gpointer) -> gboolean { return TRUE; }, state);
  connect(view, "show-notification", [](WebKitWebView*, WebKitNotification*, gpointer) -> gboolean { return TRUE; },
          state);
  connect(view, "load-changed",
          [](WebKitWebView* v, WebKitLoadEvent event, gpointer data) {
            auto* s = static_cast<ViewState*>(data);
            // Redirects and commits are passed over. WebKit also sends the finished event after a
            // failed load, so an end reported here does not mean that the document arrived.
            if (event != WEBKIT_LOAD_STARTED && event != WEBKIT_LOAD_FINISHED) return;
            const char* uri = webkit_web_view_get_uri(v);
            // The state is read again after this call, so the callback must not destroy the view.
            if (s->on_load) s->on_load(event == WEBKIT_LOAD_FINISHED, uri ? uri : "");
            if (event == WEBKIT_LOAD_FINISHED && s->after_blank) {
              // Taken out and cleared before it runs: the load it starts will finish too, and must
              // not find the same navigation still waiting and start it again.
              auto next = std::move(s->after_blank);
              s->after_blank = nullptr;
              next(s);
            }
          },
          state);
}

class WebKitHiddenView final : public HiddenView {
 public:
  WebKitHiddenView(std::shared_ptr<ViewState> state, std::shared_ptr<std::set<std::string>> labels)
      : state_(std::move(state)), labels_(std::move(labels)) {}

  ~WebKitHiddenView() override {
    // Must come first: destroying the window can still emit signals, and the handlers would then
    // call back into an owner that is going away. Matching by data catches every handler made
    // through connect for this view.
    g_signal_handlers_disconnect_matched(state_->view, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, state_.get());
    gtk_widget_destroy(state_->window);
    g_object_unref(state_->view);
    // From here on the label can be used for a new view.
    labels_->erase(state_->label);
  }

  // The callback tells only that the load was handed to WebKit, not that it ended; the end comes
  // through on_load. The settings are changed before navigate so that they are in force for the
  // document.
  void prepare_and_load(const std::string& url, ViewCompletion done) override {
    WebKitSettings* settings = webkit_web_view_get_settings(state_->view);
    // The document's own scripts are stripped; scripts run through run_script still work.
    webkit_settings_set_enable_javascript_markup(settings, FALSE);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);

    navigate(state_.get(), url, std::move(done));
  }

  void run_script(const std::string& script, ScriptCompletion done) override {
    // The callback has to outlive this call, so it moves to the heap; the completion handler
    // deletes it after either outcome.
    auto* pending = new ScriptCompletion(std::move(done));
    webkit_web_view_evaluate_javascript(
        state_->view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
          auto* d = static_cast<ScriptCompletion*>(data);
          GError* error = nullptr;
          JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
          if (!value) {
            (*d)(false, error_text(error, "The script could not be run."));
          } else {
            // The value as JSON text; a value without one (undefined, a function) reads as null.
            gchar* json = jsc_value_to_json(value, 0);
            std::string text = json ? json : "null";
            g_free(json);
            g_object_unref(value);
            (*d)(true, text);
          }
          delete d;
        },
        pending);
  }

  void print_to_pdf(const std::filesystem::path& file, const PdfPrintSetup& setup, PrintCompletion done) override {
    GError* error = nullptr;
    // GLib makes an address only from an absolute path; a relative one fails here, and the
    // callback is then called before print_to_pdf returns.
    gchar* uri = g_filename_to_uri(file.c_str(), nullptr, &error);
    if (!uri) {
      done(error_text(error, "The PDF file has no address."), false);
      return;
    }
    // This stays set on the view until the next print changes it.
    webkit_settings_set_print_backgrounds(webkit_web_view_get_settings(state_->view), setup.background);

    GtkPrintSettings* print_settings = gtk_print_settings_new();
    gtk_print_settings_set_printer(print_settings, file_printer_name().c_str());
    gtk_print_settings_set(print_settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
    gtk_print_settings_set(print_settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
    g_free(uri);

    GtkPageSetup* page = gtk_page_setup_new();
    GtkPaperSize* paper = gtk_paper_size_new_custom("zarvo-html-page", "Page", setup.width_mm, setup.height_mm, GTK_UNIT_MM);
    gtk_page_setup_set_paper_size(page, paper);
    gtk_paper_size_free(paper);
    // GTK keeps the paper size in upright terms and lets the orientation turn it: 210 by 297 mm
    // with landscape set gives a page 297 wide and 210 high.
    gtk_page_setup_set_orientation(page, setup.landscape ? GTK_PAGE_ORIENTATION_LANDSCAPE : GTK_PAGE_ORIENTATION_PORTRAIT);
    gtk_page_setup_set_top_margin(page, setup.margin_mm, GTK_UNIT_MM);
    gtk_page_setup_set_bottom_margin(page, setup.margin_mm, GTK_UNIT_MM);
    gtk_page_setup_set_left_margin(page, setup.margin_mm, GTK_UNIT_MM);
    gtk_page_setup_set_right_margin(page, setup.margin_mm, GTK_UNIT_MM);

    struct Pending {
      PrintCompletion done;
      std::filesystem::path file;
      std::optional<std::string> failure;
    };
    WebKitPrintOperation* op = webkit_print_operation_new(state_->view);
    webkit_print_operation_set_print_settings(op, print_settings);
    webkit_print_operation_set_page_setup(op, page);
    g_object_unref(print_settings);
    g_object_unref(page);
    auto* pending = new Pending{std::move(done), file, std::nullopt};
    g_signal_connect(op, "failed", G_CALLBACK(+[](WebKitPrintOperation*, GError* error, gpointer data) {
                       auto* p = static_cast<Pending*>(data);
                       // Only notes the reason. WebKit emits the finished signal after a failure
                       // as well, so answering and freeing are left to that handler, and the
                       // callback runs once.
                       p->failure = error && error->message ? error->message : "Printing failed.";
                     }),
                     pending);
    g_signal_connect(op, "finished", G_CALLBACK(+[](WebKitPrintOperation* operation, gpointer data) {
                       auto* p = static_cast<Pending*>(data);
                       if (p->failure) {
                         // Three outcomes reach the callback: a failure text with false, no
                         // failure with true when a non-empty regular file stands at the path, and
                         // no failure with false when none does.
                         p->done(p->failure, false);
                       } else {
                         // The print ends without an error also when no file came out of it.
                         struct stat st{};
                         bool created = ::stat(p->file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
                         p->done(std::nullopt, created);
                       }
                       delete p;
                       // Gives back the reference from webkit_print_operation_new, which was kept
                       // so that the operation lives until it has finished.
                       g_object_unref(operation);
                     }),
                     pending);
    // Prints without showing a dialog and returns before the work is done; the handlers above must
    // therefore be connected by now.
    webkit_print_operation_print(op);
  }

 private:
  std::shared_ptr<ViewState> state_;
  std::shared_ptr<std::set<std::string>> labels_;
};

class WebKitHiddenViews final : public HiddenViews {
 public:
  ~WebKitHiddenViews() override {
    for (auto& [folder, context] : contexts_) g_object_unref(context);
  }

  std::unique_ptr<HiddenView> open(const HiddenViewSpec& spec, std::string& error) override {
    if (labels_->count(spec.label)) {
      error = "a window with the label " + spec.label + " already exists";
      return nullptr;
    }
    auto state = std::make_shared<ViewState>();
    state->label = spec.label;
    state->allow_navigation = spec.allow_navigation;
    state->on_load = spec.on_load;

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    // Injected at document start so that the listener is in place before a link can fail. The
    // script goes into the top frame only, so links inside subframes are not treated.
    WebKitUserScript* failed_sheets = webkit_user_script_new(kFailedSheetScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, failed_sheets);
    webkit_user_script_unref(failed_sheets);
    // Each view gets a settings object of its own, so what prepare_and_load and print_to_pdf
    // change later does not reach other views.
    WebKitSettings* settings = webkit_settings_new_with_settings(
        "enable-developer-extras", FALSE, "javascript-can-open-windows-automatically", FALSE,
        "enable-back-forward-navigation-gestures", FALSE, "enable-write-console-messages-to-stdout", FALSE,
        "allow-file-access-from-file-urls", FALSE, "allow-universal-access-from-file-urls", FALSE, nullptr);
    GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_for(spec.profile_folder),
                                              "user-content-manager", content, "settings", settings, nullptr));
    g_object_unref(settings);
    g_object_unref(content);
    if (!view) {
      error = "the web view could not be created";
      return nullptr;
    }
    // A new widget starts with a floating reference; sinking it makes the reference ours, and the
    // container then adds its own. The view's destructor releases this one.
    state->view = WEBKIT_WEB_VIEW(g_object_ref_sink(view));
    connect_view_handlers(state->view, state.get());

    // An off-screen toplevel: laid out and painted like a window, never shown on a screen.
    state->window = gtk_offscreen_window_new();
    gtk_widget_set_name(state->window, spec.label.c_str());
    gtk_window_set_default_size(GTK_WINDOW(state->window), spec.width, spec.height);
    gtk_widget_set_size_request(view, spec.width, spec.height);
    gtk_container_add(GTK_CONTAINER(state->window), view);
    gtk_widget_show_all(state->window);
    webkit_web_view_load_uri(state->view, "about:blank");
    // Reserved only once nothing can fail any more, so an open that returned early leaves the
    // label free.
    labels_->insert(spec.label);
    return std::make_unique<WebKitHiddenView>(std::move(state), labels_);
  }

 private:
  // One web context per profile folder: its own website data, the web process sandbox on, and
  // neither the page's scheme nor any web process extension.
  WebKitWebContext* context_for(const std::filesystem::path& folder) {
    // Folders are compared as path text, not as places on disk: "p/a" and "p/./a" would get two
    // contexts.
    auto it = contexts_.find(folder);
    if (it != contexts_.end()) return it->second;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
        "base-data-directory", (folder / "data").c_str(), "base-cache-directory", (folder / "cache").c_str(), nullptr);
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
    webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    // WebKit wants this set before the context has started a web process, so it is done here,
    // while no view uses the context yet.
    webkit_web_context_set_sandbox_enabled(context, TRUE);
    contexts_[folder] = context;
    return context;
  }

  // Owns one reference to each context, released in the destructor; a context is kept for later
  // views even when its last view has closed.
  std::map<std::filesystem::path, WebKitWebContext*> contexts_;
  // Shared with the views, so a view that outlives this object can still remove its label.
  std::shared_ptr<std::set<std::string>> labels_ = std::make_shared<std::set<std::string>>();
};

}  // namespace

// Labels and contexts belong to the returned object: two results of this function do not see each
// other's labels.
std::shared_ptr<HiddenViews> make_webkit_hidden_views() { return std::make_shared<WebKitHiddenViews>(); }

}  // namespace zarvo::platform
