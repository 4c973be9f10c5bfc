/*
 * Runs the program's GTK windows, each holding one WebKit view, and answers what their pages ask
 * over the program's own address scheme or by user message. A request goes through
 * handle_scheme_request to a packed page asset or to a command; a command is decoded, given to the
 * invoke handler and answered on the UI thread, with large answers parked as tickets that the page
 * redeems by message. Windows live in a map by label, entered at the end of create_window and
 * removed by the destroy signal. Nothing here locks that map, so other threads come in through
 * post_to_ui or run_on_ui_sync.
 */
#include "src/window_shell/shell.h"

#include <gio/gunixfdlist.h>
#include <libsoup/soup.h>

#include <cstring>
#include <future>

#include "src/lib/quoted_value.h"
#include "src/window_shell/bridge_js.h"
#include "src/window_shell/carriage_protocol.h"
#include "src/window_shell/file_drops.h"
#include "src/window_shell/gtk_window_host.h"
#include "src/window_shell/ipc_codec.h"
#include "src/window_shell/tooltip_refresh.h"

namespace zarvo::platform {

namespace {

// Only the app's own scripts, workers and styles; images also from data: and blob: addresses.
constexpr const char* kContentSecurityPolicy =
    "default-src 'self'; script-src 'self'; worker-src 'self' blob:; img-src 'self' data: blob:; "
    "style-src 'self' 'unsafe-inline'; font-src 'self' data:; connect-src 'self' data: blob:; "
    "object-src 'none'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

// The closing slash ends the host name, so an address whose host merely begins with the origin's
// text does not pass the prefix tests.
const std::string kOriginPrefix = std::string(kOrigin) + "/";

// The answer to a call whose name is no command; the name is quoted by its first characters only,
// as argument failures quote values.
std::string command_not_found_text(const std::string& name) {
  return "Command " + bounded_text(name) + " not found";
}

// The caller keeps its own reference to the bytes and drops it afterwards; the stream holds
// another for as long as WebKit reads from it.
void finish_with(WebKitURISchemeRequest* request, int status, const char* content_type, GBytes* bytes,
                 const std::map<std::string, std::string>& headers) {
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
  webkit_uri_scheme_response_set_content_type(response, content_type);
  SoupMessageHeaders* h = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [k, v] : headers) soup_message_headers_append(h, k.c_str(), v.c_str());
  webkit_uri_scheme_response_set_http_headers(response, h);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

// Connects a capture-free lambda as a signal handler.
template <typename F>
gulong connect_signal(gpointer instance, const char* signal, F handler, gpointer data) {
  // The unary plus turns the lambda into a plain function pointer, so state has to travel through
  // data. The cast hides the signature from the compiler: a handler's parameters must match the
  // signal's by hand.
  return g_signal_connect_data(instance, signal, reinterpret_cast<GCallback>(+handler), data, nullptr,
                               static_cast<GConnectFlags>(0));
}

// Hands the buffer to GLib without copying it: the vector moves to the heap and is deleted when
// the last reference to the GBytes goes, which may be long after the caller has dropped its own.
GBytes* bytes_from_vector(std::vector<std::uint8_t>&& v) {
  auto* owned = new std::vector<std::uint8_t>(std::move(v));
  return g_bytes_new_with_free_func(owned->data(), owned->size(),
                                    [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); }, owned);
}

}  // namespace

// Owned by the shell's map and reached from GTK signals through a raw pointer stored on both
// widgets as "zarvo-window". The destroy handler sets both widget pointers to null before the
// record is freed.
struct Shell::Window {
  std::string label;
  bool bridged = false;  // carries the bridge and may use the descriptor carriage
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  std::function<bool(const GdkEventKey&)> key_handler;
  std::function<bool()> close_handler;    // answers whether a close request may close the window
  std::function<void()> destroy_handler;  // runs once the window is gone
  Shell* shell = nullptr;
};

// The label is written as a JSON string, which is also a quoted script literal: main becomes const
// ZARVO_WINDOW_LABEL = "main". Both constants are put ahead of the bridge's own text.
std::string bridge_script(const std::string& label) {
  return "const ZARVO_WINDOW_LABEL = " + nlohmann::json(label).dump() + ";\n" +
         "const ZARVO_DESCRIPTOR_THRESHOLD = " + std::to_string(carriage::kDescriptorThreshold) + ";\n" +
         kBridgeScript;
}

// The constructing thread is recorded as the UI thread, so it has to be the one that runs the main
// loop. The window host gets a shell still under construction and only stores the reference.
Shell::Shell(const PageAssetTable& assets, InvokeHandler invoke)
    : assets_(assets),
      invoke_(std::move(invoke)),
      ui_thread_(std::this_thread::get_id()),
      window_host_(std::make_unique<GtkWindowHost>(*this)) {}

Shell::~Shell() {
  // The timer's callback holds this shell as a bare pointer, so it has to be removed before the
  // shell goes.
  if (ticket_sweep_) g_source_remove(ticket_sweep_);
  for (auto& [label, w] : windows_)
    if (w->window) gtk_widget_destroy(w->window);
  windows_.clear();
  for (auto& [folder, ctx] : contexts_) g_object_unref(ctx);
}

bool Shell::init_display(int* argc, char*** argv, std::string& error) {
  if (!gtk_init_check(argc, argv)) {
    error = "cannot open display";
    return false;
  }
  return true;
}

std::optional<std::filesystem::path> Shell::extension_folder() {
  // Found beside the program itself, never through the environment.
  std::error_code ec;
  std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  std::filesystem::path folder = program.parent_path() / carriage::kExtensionFolder;
  if (!std::filesystem::is_directory(folder, ec)) return std::nullopt;
  return folder;
}

// Windows with the same folder and bridged flag share one context, made on first use and owned by
// the map. The flag is part of the key so that an unbridged window on the same folder gets a
// context without the extension.
WebKitWebContext* Shell::context_for(const std::filesystem::path& profile_folder, bool bridged) {
  auto key = std::make_pair(profile_folder, bridged);
  auto it = contexts_.find(key);
  if (it != contexts_.end()) return it->second;
  WebKitWebsiteDataManager* data = nullptr;
  if (profile_folder.empty()) {
    data = webkit_website_data_manager_new_ephemeral();
  } else {
    std::error_code ec;
    std::filesystem::create_directories(profile_folder, ec);
    data = webkit_website_data_manager_new("base-data-directory", (profile_folder / "data").c_str(),
                                           "base-cache-directory", (profile_folder / "cache").c_str(), nullptr);
  }
  WebKitWebContext* ctx = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  // Every web process runs in WebKit's sandbox: it opens no file by path and receives documents
  // only as descriptors.
  webkit_web_context_set_sandbox_enabled(ctx, TRUE);
  if (bridged) {
    // The descriptor carriage's extension, readable inside the sandbox; only the bridged
    // windows' web processes load it.
    if (auto folder = extension_folder()) {
      // TRUE makes the folder read-only for the web process. This has to happen before the context
      // starts its first web process, so it is done before any view exists on it.
      webkit_web_context_add_path_to_sandbox(ctx, folder->c_str(), TRUE);
      webkit_web_context_set_web_extensions_directory(ctx, folder->c_str());
    }
  }
  webkit_web_context_set_cache_model(ctx, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  // Requests come back with this shell as bare data and no release function, so the shell has to
  // outlive them.
  webkit_web_context_register_uri_scheme(ctx, kScheme, &Shell::handle_scheme_request, this, nullptr);
  WebKitSecurityManager* sm = webkit_web_context_get_security_manager(ctx);
  webkit_security_manager_register_uri_scheme_as_secure(sm, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(sm, kScheme);
  contexts_[key] = ctx;
  return ctx;
}

// Builds the window from the inside out: scripts, web view, signals, then the top-level window
// around it. The record enters the map last; until then lookups by label miss it, while the
// handlers already reach it through the widgets' data.
bool Shell::create_window(const WindowSpec& spec, std::string& error) {
  if (windows_.count(spec.label)) {
    error = "a window with the label " + spec.label + " already exists";
    return false;
  }
  auto w = std::make_unique<Window>();
  w->label = spec.label;
  w->shell = this;
  // Both are needed: asking for the bridge under another label, say "about", yields an unbridged
  // window, and so does the main label without the request.
  w->bridged = spec.bridge && (spec.label == "main" || spec.label == "print-preview");

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  if (w->bridged) {
    const std::string script = bridge_script(spec.label);
    // The pattern limits the script to the program's own origin. It runs in the top frame only and
    // at document start, so the bridge is in place before the page's own scripts run.
    const char* allow[] = {"zarvo://localhost/*", nullptr};
    WebKitUserScript* us = webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                  WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
    webkit_user_content_manager_add_script(content, us);
    webkit_user_script_unref(us);
  }
  if (!spec.test_script.empty()) {
    const char* allow[] = {"zarvo://localhost/*", nullptr};
    WebKitUserScript* us = webkit_user_script_new(spec.test_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                  WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
    webkit_user_content_manager_add_script(content, us);
    webkit_user_script_unref(us);
  }
  WebKitSettings* settings = webkit_settings_new_with_settings(
      "enable-developer-extras", FALSE, "enable-javascript", TRUE, "javascript-can-open-windows-automatically",
      FALSE, "enable-back-forward-navigation-gestures", FALSE, "enable-write-console-messages-to-stdout", FALSE,
      "allow-file-access-from-file-urls", FALSE, "allow-universal-access-from-file-urls", FALSE, nullptr);
  // The context and the content manager can only be set while the view is constructed. The view
  // takes its own references, so settings and content are released right after.
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_for(spec.profile_folder, w->bridged),
                                            "user-content-manager", content, "settings", settings, nullptr));
  g_object_unref(settings);
  g_object_unref(content);
  if (!view) {
    error = "the web view could not be created";
    return false;
  }
  w->view = WEBKIT_WEB_VIEW(view);
  webkit_web_view_set_background_color(w->view, &spec.background);
  // The record sits behind a unique_ptr, so this address stays the same when the pointer moves
  // into the map later.
  g_object_set_data(G_OBJECT(view), "zarvo-window", w.get());
  // Only the program's own page gets the tooltip watch: a window without the bridge gets no script of ours.
  if (w->bridged) install_tooltip_refresh(w->view, webkit_web_view_get_user_content_manager(w->view));

  // The page stays on its own origin: other navigations and new windows are refused.
  connect_signal(view, "decide-policy",
                   ([](WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                  gpointer) -> gboolean {
                     if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
                       webkit_policy_decision_ignore(decision);
                       return TRUE;
                     }
                     if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
                       auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
                       WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
                       const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
                       // A navigation without an address is refused like a foreign one; returning
                       // FALSE leaves the decision to WebKit's default.
                       if (!uri || !g_str_has_prefix(uri, kOriginPrefix.c_str())) {
                         webkit_policy_decision_ignore(decision);
                         return TRUE;
                       }
                     }
                     return FALSE;
                   }),
                   nullptr);
  // Messages of the descriptor carriage; refused unless the view is a bridged window's.
  connect_signal(view, "user-message-received",
                 ([](WebKitWebView* v, WebKitUserMessage* message, gpointer) -> gboolean {
                   auto* win = static_cast<Window*>(g_object_get_data(G_OBJECT(v), "zarvo-window"));
                   return win && win->shell->on_user_message(*win, message) ? TRUE : FALSE;
                 }),
                 nullptr);
  connect_signal(view, "create", ([](WebKitWebView*, WebKitNavigationAction*, gpointer) -> GtkWidget* {
                     return nullptr;
                   }),
                   nullptr);
  connect_signal(view, "context-menu",
                   ([](WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer)
                                  -> gboolean { return TRUE; }),
                   nullptr);
  connect_signal(view, "key-press-event", ([](GtkWidget* widget, GdkEventKey* event, gpointer) -> gboolean {
                     auto* win = static_cast<Window*>(g_object_get_data(G_OBJECT(widget), "zarvo-window"));
                     // Runs ahead of the web view's own key handling: a handler that returns true
                     // keeps the key from the page.
                     return win && win->key_handler && win->key_handler(*event) ? TRUE : FALSE;
                   }),
                   nullptr);
  // Files dragged from other programs reach the document window's page as they move and drop;
  // other windows refuse them. WebKit never opens them itself.
  FileDragSink drag_sink;
  // The sink holds the shell and the label, not the record: an event that arrives after the window
  // is gone finds no label in run_script and is dropped.
  if (w->bridged && w->label == "main") {
    drag_sink = [shell = this, label = w->label](const nlohmann::json& event) {
      // The JSON is pasted into script text, so non-ASCII characters are escaped, and bytes that
      // are not UTF-8 are replaced where dump would otherwise throw.
      shell->run_script(label, "window.__ZARVO_SHELL_INTERNAL__ && window.__ZARVO_SHELL_INTERNAL__.fileDrop(" +
                                   event.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace) + ");");
    };
  }
  attach_file_drops(view, std::move(drag_sink));

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  w->window = window;
  g_object_set_data(G_OBJECT(window), "zarvo-window", w.get());
  gtk_window_set_title(GTK_WINDOW(window), spec.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), spec.width, spec.height);
  if (spec.min_width > 0 || spec.min_height > 0) {
    GdkGeometry geometry{};
    geometry.min_width = spec.min_width;
    geometry.min_height = spec.min_height;
    gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &geometry, GDK_HINT_MIN_SIZE);
  }
  if (!spec.owner.empty()) {
    // An owner label that names no window is passed over and the window stands alone. With an
    // owner, it is destroyed when the owner is.
    if (GtkWindow* owner = gtk_window(spec.owner)) {
      gtk_window_set_transient_for(GTK_WINDOW(window), owner);
      gtk_window_set_destroy_with_parent(GTK_WINDOW(window), TRUE);
    }
  }
  // The window's background until the page paints.
  GtkCssProvider* css = gtk_css_provider_new();
  // GDK's components run from 0 to 1 and are cut to whole numbers here: 0.07, 0.09 and 0.15 with
  // alpha 1 give rgba(17,22,38,1).
  gchar* css_text = g_strdup_printf("window { background-color: rgba(%d,%d,%d,%g); }",
                                    static_cast<int>(spec.background.red * 255),
                                    static_cast<int>(spec.background.green * 255),
                                    static_cast<int>(spec.background.blue * 255), spec.background.alpha);
  gtk_css_provider_load_from_data(css, css_text, -1, nullptr);
  g_free(css_text);
  gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);

  // The close button asks the page, which runs its own close routine.
  connect_signal(window, "delete-event", ([](GtkWidget* widget, GdkEvent*, gpointer) -> gboolean {
                     auto* win = static_cast<Window*>(g_object_get_data(G_OBJECT(widget), "zarvo-window"));
                     if (!win || !win->view) return FALSE;
                     if (win->close_handler) {
                       // TRUE is returned either way, so a refused close leaves the window
                       // standing. An accepted one frees the record through the destroy handler,
                       // so win must not be used after this line.
                       if (win->close_handler()) gtk_widget_destroy(win->window);
                       return TRUE;
                     }
                     // The page answers later, so TRUE below keeps GTK from destroying the window
                     // in the meantime. The script yields false when the page has no bridge
                     // object.
                     webkit_web_view_evaluate_javascript(
                         win->view,
                         "(function(){var s=window.__ZARVO_SHELL_INTERNAL__;if(!s)return false;s.closeRequested();return true;})()",
                         -1, nullptr, nullptr, nullptr,
                         +[](GObject* source, GAsyncResult* result, gpointer data) {
                           auto* w = static_cast<Window*>(data);
                           GError* err = nullptr;
                           JSCValue* v = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &err);
                           bool handled = v && jsc_value_to_boolean(v);
                           if (v) g_object_unref(v);
                           if (err) g_error_free(err);
                           // A page that cannot take the request does not keep the window open.
                           if (!handled && w->shell->windows_.count(w->label)) gtk_widget_destroy(w->window);
                         },
                         win);
                     return TRUE;
                   }),
                   nullptr);
  connect_signal(window, "destroy", ([](GtkWidget* widget, gpointer) {
                     auto* win = static_cast<Window*>(g_object_get_data(G_OBJECT(widget), "zarvo-window"));
                     if (!win) return;
                     Shell* shell = win->shell;
                     // A copy, because the record that holds the label is freed at the end of this
                     // handler.
                     std::string label = win->label;
                     auto it = shell->windows_.find(label);
                     if (it != shell->windows_.end()) {
                       it->second->window = nullptr;
                       it->second->view = nullptr;
                       auto keep = std::move(it->second);  // freed after the callbacks
                       // Erased before the callbacks run, so window_exists already answers false
                       // in them and the label is free for a new window. Dropping the tickets lets
                       // go of answers this window never fetched.
                       shell->windows_.erase(it);
                       shell->tickets_.drop_window(label);
                       if (keep->destroy_handler) keep->destroy_handler();
                       if (shell->destroyed_callback_) shell->destroyed_callback_(label);
                       // Closing the last window ends run(), unless a callback above has opened
                       // another; outside run() there is no loop to quit.
                       if (shell->windows_.empty() && shell->running_) gtk_main_quit();
                     }
                   }),
                   nullptr);

  gtk_container_add(GTK_CONTAINER(window), view);
  const std::string url = kOriginPrefix + spec.page;
  webkit_web_view_load_uri(w->view, url.c_str());
  if (spec.visible) {
    gtk_widget_show_all(window);
    gtk_window_present(GTK_WINDOW(window));
  } else {
    // The view is made visible though the window is not, so that showing the top-level alone, as
    // restore_show_focus_window does, brings up the page as well.
    gtk_widget_show(view);
  }
  windows_[spec.label] = std::move(w);
  return true;
}

int Shell::run() {
  // The flag tells the destroy handler and exit() that there is a loop to quit. Without a window
  // the loop is not entered and the exit code is returned at once.
  running_ = true;
  if (!windows_.empty()) gtk_main();
  running_ = false;
  return exit_code_.load();
}

void Shell::set_key_handler(const std::string& label, std::function<bool(const GdkEventKey&)> handler) {
  auto it = windows_.find(label);
  if (it != windows_.end()) it->second->key_handler = std::move(handler);
}

// True means only that the script was handed to a view. No callback is given, so its result and
// any exception in it go unnoticed.
bool Shell::run_script(const std::string& label, const std::string& script) {
  auto it = windows_.find(label);
  if (it == windows_.end() || !it->second->view) return false;
  webkit_web_view_evaluate_javascript(it->second->view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                      nullptr, nullptr, nullptr, nullptr);
  return true;
}

void Shell::on_window_destroyed(std::function<void(const std::string&)> callback) {
  destroyed_callback_ = std::move(callback);
}

void Shell::set_window_handlers(const std::string& label, std::function<bool()> close_requested,
                                std::function<void()> destroyed) {
  // The window has to exist first, as an unknown label is ignored. Once a close handler is set,
  // the close button asks it in place of the page.
  auto it = windows_.find(label);
  if (it == windows_.end()) return;
  it->second->close_handler = std::move(close_requested);
  it->second->destroy_handler = std::move(destroyed);
}

bool Shell::close_window_request(const std::string& label) {
  GtkWindow* w = gtk_window(label);
  if (!w) return false;
  // GTK only queues the close here: true says it was requested, and the window may still refuse.
  gtk_window_close(w);  // the delete-event of the title bar's button
  return true;
}

WindowHost* Shell::window_host() { return window_host_.get(); }

bool Shell::set_window_enabled(const std::string& label, bool enabled) {
  auto it = windows_.find(label);
  if (it == windows_.end()) return false;
  gtk_widget_set_sensitive(it->second->window, enabled);
  return true;
}

bool Shell::close_window(const std::string& label) {
  auto it = windows_.find(label);
  if (it == windows_.end()) return false;
  // Destroys at once, without asking the close handler or the page. The destroy handler erases the
  // entry during this call, so the iterator is dead afterwards.
  gtk_widget_destroy(it->second->window);
  return true;
}

bool Shell::set_window_icon_png(const std::string& label, const std::vector<std::uint8_t>& png) {
  GtkWindow* w = gtk_window(label);
  if (!w || png.empty()) return false;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  bool ok = gdk_pixbuf_loader_write(loader, png.data(), png.size(), nullptr) && gdk_pixbuf_loader_close(loader, nullptr);
  if (ok) {
    // The loader owns the picture and the window takes its own reference, so releasing the loader
    // below leaves the icon intact.
    if (GdkPixbuf* pix = gdk_pixbuf_loader_get_pixbuf(loader)) gtk_window_set_icon(w, pix);
  }
  g_object_unref(loader);
  return ok;
}

GtkWindow* Shell::gtk_window(const std::string& label) {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : GTK_WINDOW(it->second->window);
}

const Shell::Window* Shell::window_of(WebKitWebView* view) const {
  if (!view) return nullptr;
  return static_cast<Window*>(g_object_get_data(G_OBJECT(view), "zarvo-window"));
}

std::string Shell::label_of(WebKitWebView* view) const {
  const Window* win = window_of(view);
  return win ? win->label : std::string();
}

// A path such as "/__zarvo/ipc/read_pdf_path" goes to serve_command and other paths to
// serve_asset, among them a command path whose escapes cannot be read. Another host on the same
// scheme ends as a load error without a response.
void Shell::handle_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* self = static_cast<Shell*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  if (!path || !uri || !g_str_has_prefix(uri, kOriginPrefix.c_str())) {
    GError* err = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Not found");
    webkit_uri_scheme_request_finish_error(request, err);
    g_error_free(err);
    return;
  }
  if (auto name = command_name_from_path(path)) {
    self->serve_command(request, *name);
    return;
  }
  self->serve_asset(request, path);
}

void Shell::serve_asset(WebKitURISchemeRequest* request, const std::string& path) {
  const PageAsset* asset = find_page_asset(assets_, path);
  std::optional<std::vector<std::uint8_t>> data;
  if (asset) data = decompress_asset(*asset);
  if (!data) {
    // An unknown asset and one that cannot be unpacked give the same 404. The length below leaves
    // out the literal's closing zero byte, so 9 bytes are sent.
    static const char kNotFound[] = "Not found";
    GBytes* b = g_bytes_new_static(kNotFound, sizeof kNotFound - 1);
    finish_with(request, 404, "text/plain", b, {});
    g_bytes_unref(b);
    return;
  }
  std::string type = content_type_for(asset->path);
  std::map<std::string, std::string> headers;
  if (g_str_has_prefix(type.c_str(), "text/html")) headers["Content-Security-Policy"] = kContentSecurityPolicy;
  GBytes* b = bytes_from_vector(std::move(*data));
  finish_with(request, 200, type.c_str(), b, headers);
  g_bytes_unref(b);
}

namespace {

constexpr const char* kNotAllowedText = "Command calls are not allowed from this page.";

// State of one call while its body is read in pieces. It is made by serve_command and deleted by
// whichever of fail and complete ends the call; the request pointer stands for a reference to be
// released once.
struct PendingCall {
  Shell* shell;
  WebKitURISchemeRequest* request;
  std::string name;
  std::string window;
  std::string content_type;
  std::map<std::string, std::string> headers;
  bool descriptors = false;
  CallBody body;
};

// Answers a message of the descriptor carriage (carriage_protocol.h). The reply carries its own
// duplicate of an answer's descriptor; the answer's own closes when it goes.
void reply_with(WebKitUserMessage* message, const PreparedAnswer& a) {
  static const std::uint8_t kNone = 0;
  GVariant* inline_bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, a.bytes.empty() ? &kNone : a.bytes.data(),
                                                     a.bytes.size(), 1);
  GVariant* params = g_variant_new("(ss@aytts)", a.kind.c_str(), a.text.c_str(), inline_bytes,
                                   static_cast<guint64>(a.file ? a.file->offset : 0),
                                   static_cast<guint64>(a.file ? a.file->size : 0), a.read_failure_prefix.c_str());
  GUnixFDList* list = nullptr;
  if (a.file) {
    list = g_unix_fd_list_new();
    GError* err = nullptr;
    if (g_unix_fd_list_append(list, a.file->fd->get(), &err) < 0) {
      std::string why = err ? err->message : "no descriptor";
      if (err) g_error_free(err);
      g_object_unref(list);
      // The parameters belong to no message yet, so their floating reference is sunk and released
      // to free them. The second call carries no file and cannot come back to this branch.
      g_variant_unref(g_variant_ref_sink(params));
      reply_with(message, PreparedAnswer{"failed", "the answer could not be handed over: " + why, {}, {}, {}});
      return;
    }
  }
  WebKitUserMessage* reply = list ? webkit_user_message_new_with_fd_list(carriage::kAnswerMessage, params, list)
                                  : webkit_user_message_new(carriage::kAnswerMessage, params);
  webkit_user_message_send_reply(message, reply);
  if (list) g_object_unref(list);
}

void reply_failed(WebKitUserMessage* message, const std::string& text) {
  reply_with(message, PreparedAnswer{"failed", text, {}, {}, {}});
}

void reply_failure(WebKitUserMessage* message, const std::string& text) {
  reply_with(message, prepare_answer(CommandResult::fail(text), true));
}

}  // namespace

// Collects the headers, reads the body without blocking the UI thread, then decodes and invokes.
// It can return before the answer exists, so what the later steps need is kept in a PendingCall.
void Shell::serve_command(WebKitURISchemeRequest* request, const std::string& name) {
  const Window* win = window_of(webkit_uri_scheme_request_get_web_view(request));
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  // Only the document and print windows carry the bridge; nothing else may call.
  if (!win || !win->bridged || !method || std::string(method) != "POST") {
    finish_command(request, CommandResult::fail(kNotAllowedText));
    return;
  }
  auto* call = new PendingCall{this, request, name, win->label, "", {}, false, CallBody()};
  // Keeps the request alive until the answer is ready; every path below that finishes it also
  // drops this reference.
  g_object_ref(request);
  if (SoupMessageHeaders* h = webkit_uri_scheme_request_get_http_headers(request)) {
    soup_message_headers_foreach(
        h,
        +[](const char* k, const char* v, gpointer data) {
          auto* c = static_cast<PendingCall*>(data);
          gchar* lk = g_ascii_strdown(k, -1);
          // Names are stored in lower case because the lookups below are exact. A header sent
          // twice keeps the value seen last.
          c->headers[lk] = v;
          g_free(lk);
        },
        call);
  }
  auto ct = call->headers.find("content-type");
  call->content_type = ct == call->headers.end() ? "application/json" : ct->second;
  // The bridge of a page with the descriptor carriage accepts a ticket for a large answer.
  auto d = call->headers.find(carriage::kDescriptorHeader);
  call->descriptors = d != call->headers.end() && d->second == "1";

  // Ends the call: c is deleted, so the caller must not touch it afterwards. The same holds for
  // complete.
  auto fail = [](PendingCall* c, const std::string& text) {
    c->shell->finish_command(c->request, CommandResult::fail(text));
    g_object_unref(c->request);
    delete c;
  };
  auto complete = [](PendingCall* c, Bytes body) {
    std::string error;
    auto decoded = decode_call(c->name, c->window, c->content_type, c->headers, std::move(body), error);
    // What the answer needs is copied out first, because the record is deleted before the command
    // runs.
    Shell* shell = c->shell;
    WebKitURISchemeRequest* req = c->request;
    const bool descriptors = c->descriptors;
    const std::string window = c->window;
    delete c;
    if (!decoded) {
      shell->finish_command(req, CommandResult::fail(error));
      g_object_unref(req);
      return;
    }
    decoded->descriptor_answers = descriptors;
    std::string name = decoded->name;
    // The answer may come from a pool thread, where it is also prepared (a large one written to a
    // memory file there); the request is finished on the UI thread.
    bool known = shell->invoke_(std::move(*decoded), [shell, req, descriptors, window](CommandResult result) {
      // std::function demands a copyable callable; the shared pointer lets the posted function
      // carry the answer without copying its bytes.
      auto prepared = std::make_shared<PreparedAnswer>(prepare_answer(std::move(result), descriptors));
      shell->post_to_ui([shell, req, prepared, window] {
        shell->finish_prepared(req, window, std::move(*prepared));
        g_object_unref(req);
      });
    });
    // A handler that returns false must not call back as well: the callback and this branch both
    // finish the request and drop its one extra reference.
    if (!known) {
      shell->finish_command(req, CommandResult::fail(command_not_found_text(name)));
      g_object_unref(req);
    }
  };

  GInputStream* body = webkit_uri_scheme_request_get_http_body(request);  // a reference of our own
  if (!body) {
    complete(call, {});
    return;
  }
  // The body is read straight into the call's buffer, sized from Content-Length, so a large
  // document is held once here; a body larger than any command takes, or than memory allows,
  // fails the call.
  std::optional<std::uint64_t> declared;
  auto len = call->headers.find("content-length");
  if (len != call->headers.end()) {
    gchar* end = nullptr;
    guint64 n = g_ascii_strtoull(len->second.c_str(), &end, 10);
    // A length that is not a plain number, such as "12x", counts as undeclared: the buffer then
    // grows as bytes arrive, and the bound still holds.
    if (end != len->second.c_str() && *end == '\0') declared = n;
  }
  if (auto error = call->body.expect(declared)) {
    g_object_unref(body);
    fail(call, *error);
    return;
  }
  // Reads the body as a chain: next() asks for room and starts a read, read_done() counts the
  // bytes and calls next() again. It deletes itself at the end of the stream, on a read error or
  // when no room is given.
  struct Reader {
    PendingCall* call;
    decltype(complete) done;
    decltype(fail) failed;
    GInputStream* stream;  // ours: closed and released with the reader
    ~Reader() {
      g_input_stream_close(stream, nullptr, nullptr);
      g_object_unref(stream);
    }
    static void next(Reader* r) {
      std::string error;
      std::size_t room_size = 0;
      // Asks for 1 MiB (1 << 20 = 1048576 bytes). The pending read writes into this room, so
      // nothing may touch the body until read_done runs.
      std::uint8_t* room = r->call->body.room(1 << 20, room_size, error);
      if (!room) {
        r->failed(r->call, error);
        delete r;
        return;
      }
      g_input_stream_read_async(r->stream, room, room_size, G_PRIORITY_DEFAULT, nullptr, &Reader::read_done, r);
    }
    static void read_done(GObject* source, GAsyncResult* result, gpointer data) {
      auto* r = static_cast<Reader*>(data);
      GError* err = nullptr;
      gssize n = g_input_stream_read_finish(G_INPUT_STREAM(source), result, &err);
      // Has to run even when nothing was read: room() enlarged the buffer, and filled(0) cuts it
      // back. Without that, take() would hand out the unread space as part of the body.
      r->call->body.filled(n > 0 ? static_cast<std::size_t>(n) : 0);
      if (n > 0) {
        // The reader may be deleted inside this call, so nothing follows but the return.
        next(r);
        return;
      }
      if (err) {
        const std::string why = err->message;
        g_error_free(err);
        r->failed(r->call, "Unable to read the command call: " + why);
      } else {
        PendingCall* c = r->call;
        r->done(c, c->body.take());
      }
      delete r;
    }
  };
  Reader::next(new Reader{call, complete, fail, body});
}

void Shell::finish_command(WebKitURISchemeRequest* request, CommandResult result) {
  finish_prepared(request, {}, prepare_answer(std::move(result), false));
}

void Shell::finish_prepared(WebKitURISchemeRequest* request, const std::string& window, PreparedAnswer answer) {
  EncodedAnswer a;
  if (answer.file) {
    // A large answer waits for the page, which takes its descriptor by ticket.
    a.kind = "ticket";
    a.content_type = "application/json";
    // The ticket is issued for this window's label, and on_user_message later passes the label of
    // the window that asks. The answer moves into the ticket store to wait there.
    std::string text = nlohmann::json{{"ticket", tickets_.issue(window, std::move(answer))}}.dump();
    a.body.assign(text.begin(), text.end());
    keep_ticket_sweep();
  } else {
    a = encode_prepared(std::move(answer));
  }
  GBytes* b = bytes_from_vector(std::move(a.body));
  // The status is 200 for failures too: the page learns the outcome from x-zarvo-answer. no-store
  // keeps answers to repeated calls out of the cache.
  finish_with(request, 200, a.content_type.c_str(), b, {{"x-zarvo-answer", a.kind}, {"Cache-Control", "no-store"}});
  g_bytes_unref(b);
}

void Shell::keep_ticket_sweep() {
  // At most one timer runs. It fires every 10 seconds while expire() returns more than zero, then
  // clears its id; without that reset this test would keep later tickets from starting a sweep.
  if (ticket_sweep_ || tickets_.size() == 0) return;
  ticket_sweep_ = g_timeout_add_seconds(
      10,
      +[](gpointer data) -> gboolean {
        auto* self = static_cast<Shell*>(data);
        if (self->tickets_.expire() > 0) return G_SOURCE_CONTINUE;
        self->ticket_sweep_ = 0;
        return G_SOURCE_REMOVE;
      },
      this);
}

bool Shell::on_user_message(Window& window, WebKitUserMessage* message) {
  const char* name = webkit_user_message_get_name(message);
  const bool call = name && std::strcmp(name, carriage::kCallMessage) == 0;
  const bool take = name && std::strcmp(name, carriage::kTakeMessage) == 0;
  if (!call && !take) return false;  // WebKit answers an unknown message itself
  // A message from any other page is refused: the extension serves only the bridged windows.
  if (!window.view || !carriage_message_allowed(window.bridged, window.label, webkit_web_view_get_uri(window.view))) {
    reply_failure(message, kNotAllowedText);
    return true;
  }
  if (call) {
    run_descriptor_call(window, message);
    return true;
  }
  GVariant* params = webkit_user_message_get_parameters(message);
  // g_variant_get needs parameters of the expected type, so the type is tested before anything is
  // unpacked.
  if (!params || !g_variant_is_of_type(params, G_VARIANT_TYPE(carriage::kTakeFormat))) {
    reply_failed(message, kMalformedCallText);
    return true;
  }
  const char* ticket = nullptr;
  g_variant_get(params, "(&s)", &ticket);
  auto answer = tickets_.take(ticket, window.label);
  if (!answer) reply_failed(message, "the answer is no longer available");
  else reply_with(message, *answer);
  return true;
}

// The counterpart of serve_command for calls whose bytes come in a file descriptor: the same
// invoke handler, but the answer goes out as a message reply and may carry a descriptor itself.
void Shell::run_descriptor_call(Window& window, WebKitUserMessage* message) {
  GVariant* params = webkit_user_message_get_parameters(message);
  if (!params || !g_variant_is_of_type(params, G_VARIANT_TYPE(carriage::kCallFormat))) {
    reply_failure(message, kMalformedCallText);
    return;
  }
  const char* name = nullptr;
  const char* args = nullptr;
  const char* headers = nullptr;
  gboolean raw = FALSE;
  GVariantIter* iter = nullptr;
  // The strings are borrowed from the message, while the iterator is ours to free. It yields one
  // offset and length per part, for example (0, 12) and (12, 4096).
  g_variant_get(params, "(&s&s&sba(tt))", &name, &args, &headers, &raw, &iter);
  std::vector<DescriptorPart> parts;
  guint64 offset = 0, length = 0;
  while (g_variant_iter_next(iter, "(tt)", &offset, &length)) parts.push_back({offset, length});
  g_variant_iter_free(iter);

  OwnedFd file;
  if (GUnixFDList* list = webkit_user_message_get_fd_list(message)) {
    if (g_unix_fd_list_get_length(list) != 1) {
      reply_failure(message, kMalformedCallText);
      return;
    }
    // g_unix_fd_list_get returns a duplicate, so the OwnedFd closes its own copy and the list
    // keeps the original.
    file.reset(g_unix_fd_list_get(list, 0, nullptr));
  }
  std::string error;
  auto decoded = decode_descriptor_call(name, window.label, args, headers, raw, parts, std::move(file), error);
  if (!decoded) {
    reply_failure(message, error);
    return;
  }
  const std::string command = decoded->name;
  // Held until the reply is sent, which may be after this function has returned; the posted
  // function or the unknown-command branch drops it.
  g_object_ref(message);
  bool known = invoke_(std::move(*decoded), [this, message](CommandResult result) {
    auto prepared = std::make_shared<PreparedAnswer>(prepare_answer(std::move(result), true));
    post_to_ui([message, prepared] {
      reply_with(message, *prepared);
      g_object_unref(message);
    });
  });
  if (!known) {
    reply_failure(message, command_not_found_text(command));
    g_object_unref(message);
  }
}

void Shell::deliver_event(const std::string& label, const std::string& event, const std::string& payload_json) {
  // The payload is pasted in as script, so it has to be complete JSON text already. Event "saved"
  // with payload {"n":1} calls deliver("saved",{"n":1}).
  run_script(label, "window.__ZARVO_SHELL_INTERNAL__ && window.__ZARVO_SHELL_INTERNAL__.deliver(" +
                        nlohmann::json(event).dump() + "," + payload_json + ");");
}

void Shell::emit_all(const std::string& event, const nlohmann::json& payload) {
  // Turned into text on the caller's thread, so the payload need not outlive the call; the windows
  // are walked on the UI thread.
  std::string p = payload.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
  post_to_ui([this, event, p] {
    for (auto& [label, w] : windows_) deliver_event(label, event, p);
  });
}

void Shell::emit_to(const std::string& window, const std::string& event, const nlohmann::json& payload) {
  std::string p = payload.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
  post_to_ui([this, window, event, p] { deliver_event(window, event, p); });
}

void Shell::post_to_ui(std::function<void()> fn) {
  // On the thread that is running the main loop, GLib calls fn before this function returns; from
  // another thread it is queued for the loop. The boxed copy is deleted after the run, so what fn
  // captures by reference or pointer has to live until then.
  auto* boxed = new std::function<void()>(std::move(fn));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      +[](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      boxed, +[](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

void Shell::run_on_ui_sync(const std::function<void()>& fn) {
  // Waiting on the UI thread for work queued to that same thread would never end, so there fn runs
  // directly.
  if (on_ui_thread()) {
    fn();
    return;
  }
  std::promise<void> done;
  auto fut = done.get_future();
  // Capturing by reference works because get() below blocks until fn has finished; it also
  // rethrows what fn threw. The caller must not hold a lock that fn or the UI thread needs.
  post_to_ui([&] {
    try {
      fn();
      done.set_value();
    } catch (...) {
      done.set_exception(std::current_exception());
    }
  });
  fut.get();
}

void Shell::exit(int code) {
  // Stored before the quit is posted, so that run() finds it when the loop ends.
  exit_code_ = code;
  post_to_ui([this] {
    if (running_) gtk_main_quit();
  });
}

bool Shell::window_exists(const std::string& label) { return windows_.count(label) > 0; }

bool Shell::focus_window(const std::string& label) {
  GtkWindow* w = gtk_window(label);
  if (!w) return false;
  gtk_window_present(w);
  return true;
}

bool Shell::restore_show_focus_window(const std::string& label) {
  GtkWindow* w = gtk_window(label);
  if (!w) return false;
  // Undoes minimising, then hiding, then brings the window forward; focus_window leaves out the
  // first two steps.
  gtk_window_deiconify(w);
  gtk_widget_show(GTK_WIDGET(w));
  gtk_window_present(w);
  return true;
}

}  // namespace zarvo::platform
