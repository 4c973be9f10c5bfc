// Test helper run as its own process (so the desktop's MIME data is read with the environment the
// test gives it): "status" prints the answer of the pdf_default_status command; "set ID" makes the
// desktop entry ID the default application for PDF files, as the user would in the desktop's
// settings.
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <cstring>
#include <iostream>

#include "src/lib/command_table.h"
#include "src/lib/dispatcher.h"
#include "tests/support/recording_app.h"

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "status") == 0) {
    zarvo::CommandTable table;
    zarvo::register_default_pdf_commands(table);
    zarvo::CommandCall call;
    call.name = "pdf_default_status";
    call.window = "main";
    call.args = nlohmann::json::object();
    zarvo::ManagedStates states;
    zarvo::test_support::RecordingApp app;
    zarvo::CommandResult result = zarvo::run_command(*table.find("pdf_default_status"), call, states, app);
    std::cout << (result.is_error() ? result.error : result.json_dump()) << std::endl;
    return result.is_error() ? 1 : 0;
  }
  if (argc == 3 && std::strcmp(argv[1], "set") == 0) {
    GDesktopAppInfo* info = g_desktop_app_info_new(argv[2]);
    if (info == nullptr) return 2;
    GError* error = nullptr;
    const gboolean ok = g_app_info_set_as_default_for_type(G_APP_INFO(info), "application/pdf", &error);
    if (error) g_error_free(error);
    g_object_unref(info);
    return ok ? 0 : 1;
  }
  std::cerr << "usage: default_pdf_probe status | set DESKTOP_ID\n";
  return 2;
}
