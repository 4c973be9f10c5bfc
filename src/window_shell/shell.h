// The desktop shell on GTK 3 and WebKitGTK: windows by label, the embedded page served through
// the "zarvo" scheme, command calls from the page, events to the page, and UI-thread posting.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "src/lib/app_handle.h"
#include "src/lib/command.h"
#include "src/platform/page_assets.h"
#include "src/window_shell/descriptor_carriage.h"

namespace zarvo::platform {

inline constexpr const char* kScheme = "zarvo";
inline constexpr const char* kOrigin = "zarvo://localhost";

struct WindowSpec {
  std::string label;
  std::string title;
  std::string page = "index.html";   // path and query on the page's origin
  int width = 800, height = 600;
  int min_width = 0, min_height = 0;
  GdkRGBA background{1, 1, 1, 1};
  std::string owner;                 // label of the owning window, if any
  // Folder of the window's web profile (local storage, caches); empty for a profile that keeps
  // nothing on disk. Windows with the same folder share one profile.
  std::filesystem::path profile_folder;
  // The page may call commands from this window. Only the windows "main" and "print-preview" ever
  // carry the bridge and the descriptor carriage; any other label gets neither.
  bool bridge = true;
  bool visible = true;               // shown and focused when built; else built hidden
  // A script of a test build, run in the page after the bridge and before the page's own scripts;
  // the shipped program leaves it empty.
  std::string test_script;
};

// Called on the UI thread for every command call; answers false for an unknown name. The
// responder may be called from any thread, exactly once.
using InvokeHandler = std::function<bool(CommandCall, std::function<void(CommandResult)>)>;

class Shell final : public AppHandle {
 public:
  Shell(const PageAssetTable& assets, InvokeHandler invoke);
  ~Shell() override;

  // Opens the display; false (with the reason) when there is none.
  static bool init_display(int* argc, char*** argv, std::string& error);

  // Creates a window showing the page; false with the reason when it cannot be built.
  bool create_window(const WindowSpec& spec, std::string& error);
  // Runs the event loop until exit(); answers the exit code.
  int run();

  // Installs a key handler on a window's web view that runs before the page sees the key; it
  // answers true when it has handled the key.
  void set_key_handler(const std::string& label, std::function<bool(const GdkEventKey&)> handler);
  // Queues a script in a window's page; false when the window does not exist.
  bool run_script(const std::string& label, const std::string& script);
  // Called on the UI thread when the window with the label has been destroyed.
  void on_window_destroyed(std::function<void(const std::string& label)> callback);
  // A window's own close-request and destruction handlers. With a close handler, a close request
  // (the title bar's button, close_window_request) closes the window only when the handler
  // answers true; the page is not asked.
  void set_window_handlers(const std::string& label, std::function<bool()> close_requested,
                           std::function<void()> destroyed);
  // Raises the window's close request as the title bar's button does.
  bool close_window_request(const std::string& label);
  bool set_window_enabled(const std::string& label, bool enabled);
  bool close_window(const std::string& label);
  bool set_window_icon_png(const std::string& label, const std::vector<std::uint8_t>& png);
  GtkWindow* gtk_window(const std::string& label);

  // AppHandle
  void emit_all(const std::string& event, const nlohmann::json& payload) override;
  void emit_to(const std::string& window, const std::string& event, const nlohmann::json& payload) override;
  void run_on_ui_sync(const std::function<void()>& fn) override;
  void post_to_ui(std::function<void()> fn) override;
  void exit(int code) override;
  bool window_exists(const std::string& label) override;
  bool focus_window(const std::string& label) override;
  bool restore_show_focus_window(const std::string& label) override;
  WindowHost* window_host() override;

  bool on_ui_thread() const { return std::this_thread::get_id() == ui_thread_; }

  struct Window;

  // The folder of the web process extension beside the running program, when it is there.
  static std::optional<std::filesystem::path> extension_folder();

 private:
  // Web contexts by profile folder and bridge: a window without the bridge never shares a web
  // process with one that has it.
  WebKitWebContext* context_for(const std::filesystem::path& profile_folder, bool bridged);
  static void handle_scheme_request(WebKitURISchemeRequest* request, gpointer self);
  void serve_asset(WebKitURISchemeRequest* request, const std::string& path);
  void serve_command(WebKitURISchemeRequest* request, const std::string& name);
  void finish_command(WebKitURISchemeRequest* request, CommandResult result);
  void finish_prepared(WebKitURISchemeRequest* request, const std::string& window, PreparedAnswer answer);
  bool on_user_message(Window& window, WebKitUserMessage* message);
  void run_descriptor_call(Window& window, WebKitUserMessage* message);
  void keep_ticket_sweep();
  std::string label_of(WebKitWebView* view) const;
  const Window* window_of(WebKitWebView* view) const;
  void deliver_event(const std::string& label, const std::string& event, const std::string& payload_json);

  const PageAssetTable& assets_;
  InvokeHandler invoke_;
  std::thread::id ui_thread_;
  std::map<std::pair<std::filesystem::path, bool>, WebKitWebContext*> contexts_;
  std::map<std::string, std::unique_ptr<Window>> windows_;
  AnswerTickets tickets_;
  guint ticket_sweep_ = 0;
  std::function<void(const std::string&)> destroyed_callback_;
  std::unique_ptr<WindowHost> window_host_;
  std::atomic<int> exit_code_{0};
  bool running_ = false;
};

// The script that gives the page its command bridge in a window with the given label.
std::string bridge_script(const std::string& label);

}  // namespace zarvo::platform
