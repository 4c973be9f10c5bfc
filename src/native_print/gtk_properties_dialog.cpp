/*
 * Shows GTK's print dialog as a printer properties window and turns what the user accepts into
 * driver settings. The calling thread puts the start settings in a shared DialogRun, has the UI
 * thread build and show the dialog, then blocks on a future. The dialog's signal handlers run
 * later on the UI thread and fulfil the matching promise once, with the accepted settings or a
 * cancel. Because those handlers need the UI thread's loop, show must be called from another
 * thread.
 */
#include "src/native_print/gtk_properties_dialog.h"

#include <gtk/gtk.h>
#include <gtk/gtkunixprint.h>

#include <cmath>
#include <future>
#include <set>

#include "src/lib/ui_call.h"
#include "src/lib/window_host.h"
#include "src/native_print/print_error.h"
#include "src/native_print/printers.h"

namespace zarvo {

namespace {

// Options the program sets itself for every job; the dialog's values for them are not kept.
const std::set<std::string> kOwnOptions = {
    "PageSize", "PageRegion", "Duplex",      "InputSlot", "ColorModel",   "number-up", "number-up-layout",
    "page-set", "job-sheets", "OutputOrder", "orientation-requested", "copies", "collate", "page-ranges"};

// What the handlers send back to the waiting thread. The default value, with accepted false,
// stands for a cancel.
struct DialogAnswer {
  bool accepted = false;
  std::string printer;
  DriverSettings settings;
};

// State of one dialog, held through shared_ptr by show and by the signal handlers, so it stays
// alive until the last of them lets go.
struct DialogRun {
  std::string printer;
  PrinterDescription description;
  DriverSettings start;
  std::promise<DialogAnswer> answer;
  // Needs no lock, since finish is called only from the dialog's signal handlers.
  bool answered = false;

  // Only the first answer counts. An accepted dialog calls this twice, from "response" and then
  // from the "destroy" that follows, and a second set_value on the promise would throw.
  void finish(DialogAnswer a) {
    if (answered) return;
    answered = true;
    answer.set_value(std::move(a));
  }
};

// Returns a paper the caller must free, or null when the printer has no medium for the id. Media
// sizes are in hundredths of a millimetre, so a width of 21000 becomes 210 mm.
GtkPaperSize* paper_for(const PrinterDescription& d, std::int16_t id) {
  const int index = media_index_for_paper(d, id);
  if (index < 0) return nullptr;
  const MediaDescription& m = d.media[static_cast<std::size_t>(index)];
  GtkPaperSize* paper = gtk_paper_size_new(m.pwg_name.c_str());
  if (!paper) paper = gtk_paper_size_new_custom(m.pwg_name.c_str(), m.name.c_str(), m.width / 100.0, m.length / 100.0, GTK_UNIT_MM);
  return paper;
}

// The medium of the printer closest to the dialog's paper, within a millimetre.
int media_for_paper(const PrinterDescription& d, GtkPaperSize* paper) {
  // Without a paper, or with no match, the result is -1 and the caller keeps its earlier paper
  // size.
  if (!paper) return -1;
  const double w = gtk_paper_size_get_width(paper, GTK_UNIT_MM);
  const double h = gtk_paper_size_get_height(paper, GTK_UNIT_MM);
  // The first medium in list order with both sides less than 1 mm off is taken. For a 210 × 297 mm
  // paper, 21000 × 29700 matches, while 21590 × 27940 fails on width by 5.9 mm.
  for (std::size_t i = 0; i < d.media.size(); ++i)
    if (std::fabs(d.media[i].width / 100.0 - w) < 1.0 && std::fabs(d.media[i].length / 100.0 - h) < 1.0)
      return static_cast<int>(i);
  return -1;
}

// Takes the start settings by value and overwrites only what the dialog can change; everything
// else comes back as it went in.
DriverSettings settings_from_dialog(GtkPrintUnixDialog* dialog, const PrinterDescription& d, DriverSettings s) {
  GtkPrintSettings* ps = gtk_print_unix_dialog_get_settings(dialog);  // a new reference
  // Borrowed from the dialog, unlike the settings above, so it is not released here.
  GtkPageSetup* setup = gtk_print_unix_dialog_get_page_setup(dialog);
  GtkPageOrientation orientation = setup ? gtk_page_setup_get_orientation(setup) : gtk_print_settings_get_orientation(ps);
  s.orientation = orientation == GTK_PAGE_ORIENTATION_LANDSCAPE || orientation == GTK_PAGE_ORIENTATION_REVERSE_LANDSCAPE
                      ? kOrientLandscape
                      : kOrientPortrait;
  int media = media_for_paper(d, setup ? gtk_page_setup_get_paper_size(setup) : nullptr);
  // A paper the printer does not list leaves the starting paper size in place.
  if (media >= 0) s.paper_size = paper_id(d, static_cast<std::size_t>(media));
  // Duplex and colour are read back under the same field bits that decide whether show hands them
  // to the dialog, so a setting not in use is not filled with a GTK default.
  if (s.fields & kFieldDuplex) {
    switch (gtk_print_settings_get_duplex(ps)) {
      // GTK's horizontal duplex corresponds to the long edge and vertical to the short edge; show
      // applies the same pairing in the other direction.
      case GTK_PRINT_DUPLEX_HORIZONTAL: s.duplex = kDuplexLongEdge; break;
      case GTK_PRINT_DUPLEX_VERTICAL: s.duplex = kDuplexShortEdge; break;
      default: s.duplex = kDuplexSimplex; break;
    }
  }
  if (s.fields & kFieldColor) s.color = gtk_print_settings_get_use_color(ps) ? kColorColor : kColorMonochrome;
  // The printer's own options, as GTK's CUPS backend keeps them ("cups-<name>").
  s.options.clear();
  // GTK takes a plain C callback, so the lambda captures nothing and reaches the map through the
  // user data pointer.
  gtk_print_settings_foreach(
      ps,
      +[](const gchar* key, const gchar* value, gpointer data) {
        auto* options = static_cast<std::map<std::string, std::string>*>(data);
        const std::string k = key;
        // rfind with position 0 tests for the prefix only. "cups-Resolution" is stored as
        // "Resolution", while "cups-PageSize" is dropped below because it is one of the program's
        // own options.
        if (k.rfind("cups-", 0) != 0 || !value) return;
        const std::string name = k.substr(5);
        if (!name.empty() && !kOwnOptions.count(name)) (*options)[name] = value;
      },
      &s.options);
  g_object_unref(ps);
  return s;
}

}  // namespace

std::optional<AcceptedProperties> GtkPropertiesDialog::show(AppHandle& app, const std::string& owner,
                                                            const std::string& printer,
                                                            const PrinterDescription& description,
                                                            const DriverSettings& start) {
  WindowHost* host = app.window_host();
  auto run = std::make_shared<DialogRun>();
  run->printer = printer;
  run->description = description;
  run->start = start;
  // Taken before the work goes to the UI thread, so the promise is touched here only while no
  // handler can exist yet.
  std::future<DialogAnswer> answer = run->answer.get_future();
  std::string error;

  const bool taken = run_on_ui_in_time(app, [run, host, owner, &error] {
    // A missing host and an unknown owner window end the same way: the error text is set, no
    // dialog is made, and show throws after the call returns.
    auto* parent = host ? static_cast<GtkWindow*>(host->native_window(owner)) : nullptr;
    if (!parent) {
      error = "The print window is not open";
      return;
    }
    GtkWidget* widget = gtk_print_unix_dialog_new("Printer properties", parent);
    auto* dialog = GTK_PRINT_UNIX_DIALOG(widget);
    gtk_window_set_modal(GTK_WINDOW(widget), TRUE);
    gtk_window_set_destroy_with_parent(GTK_WINDOW(widget), TRUE);
    gtk_print_unix_dialog_set_embed_page_setup(dialog, TRUE);

    GtkPrintSettings* ps = gtk_print_settings_new();
    gtk_print_settings_set_printer(ps, run->printer.c_str());
    const bool landscape = run->start.orientation == kOrientLandscape;
    gtk_print_settings_set_orientation(ps, landscape ? GTK_PAGE_ORIENTATION_LANDSCAPE : GTK_PAGE_ORIENTATION_PORTRAIT);
    if (run->start.fields & kFieldDuplex)
      gtk_print_settings_set_duplex(ps, run->start.duplex == kDuplexLongEdge    ? GTK_PRINT_DUPLEX_HORIZONTAL
                                        : run->start.duplex == kDuplexShortEdge ? GTK_PRINT_DUPLEX_VERTICAL
                                                                                : GTK_PRINT_DUPLEX_SIMPLEX);
    if (run->start.fields & kFieldColor) gtk_print_settings_set_use_color(ps, run->start.color == kColorColor);
    // Adds the prefix that settings_from_dialog strips again, so options survive a round trip
    // through the dialog.
    for (const auto& [k, v] : run->start.options) gtk_print_settings_set(ps, ("cups-" + k).c_str(), v.c_str());
    GtkPageSetup* setup = gtk_page_setup_new();
    gtk_page_setup_set_orientation(setup, landscape ? GTK_PAGE_ORIENTATION_LANDSCAPE : GTK_PAGE_ORIENTATION_PORTRAIT);
    // The paper goes into both the page setup and the print settings. GTK copies it each time, so
    // it can be freed at once.
    if (GtkPaperSize* paper = paper_for(run->description, run->start.paper_size)) {
      gtk_page_setup_set_paper_size(setup, paper);
      gtk_print_settings_set_paper_size(ps, paper);
      gtk_paper_size_free(paper);
    }
    gtk_print_unix_dialog_set_settings(dialog, ps);
    gtk_print_unix_dialog_set_page_setup(dialog, setup);
    // The dialog holds its own references by now; these two drop the ones made here.
    g_object_unref(ps);
    g_object_unref(setup);
    // The dialog sets properties; its accepting button says so, in GTK's own translation.
    if (GtkWidget* ok = gtk_dialog_get_widget_for_response(GTK_DIALOG(widget), GTK_RESPONSE_OK))
      gtk_button_set_label(GTK_BUTTON(ok), g_dgettext("gtk30", "_OK"));

    // A heap copy of the shared_ptr serves both handlers. Only the "destroy" connection gets a
    // function that deletes it, as a second one would free it twice.
    auto* keep = new std::shared_ptr<DialogRun>(run);
    g_signal_connect_data(
        widget, "response",
        G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
          auto& r = *static_cast<std::shared_ptr<DialogRun>*>(data);
          DialogAnswer a;
          if (response == GTK_RESPONSE_OK) {
            a.accepted = true;
            GtkPrinter* chosen = gtk_print_unix_dialog_get_selected_printer(GTK_PRINT_UNIX_DIALOG(d));
            // With no printer selected the dialog's own printer is assumed, so the settings are
            // still read.
            a.printer = chosen ? gtk_printer_get_name(chosen) : r->printer;
            if (a.printer == r->printer)
              a.settings = settings_from_dialog(GTK_PRINT_UNIX_DIALOG(d), r->description, r->start);
            else
              a.accepted = false;  // another printer was chosen: its settings are not this printer's
          }
          // The answer must be given before the widget is destroyed, because the "destroy" handler
          // would otherwise report a cancel first.
          r->finish(std::move(a));
          gtk_widget_destroy(GTK_WIDGET(d));
        }),
        keep, nullptr, static_cast<GConnectFlags>(0));
    // Closed with its owner, or destroyed without an answer: a cancel.
    g_signal_connect_data(
        widget, "destroy",
        G_CALLBACK(+[](GtkWidget*, gpointer data) {
          auto* r = static_cast<std::shared_ptr<DialogRun>*>(data);
          (*r)->finish({});
        }),
        keep, +[](gpointer data, GClosure*) { delete static_cast<std::shared_ptr<DialogRun>*>(data); },
        static_cast<GConnectFlags>(0));
    // Shows the dialog without waiting for it, so the UI thread returns to its loop and the wait
    // happens on the calling thread.
    gtk_widget_show(widget);
  });
  // The time limit covers only getting the dialog opened; the user's answer is awaited without
  // one.
  if (!taken) throw PrintError(with_system_error("Unable to open printer properties", {kUiTimeout, 0}));
  if (!error.empty()) throw PrintError(with_system_error("Unable to open printer properties", {error, 0}));
  // The user takes as long as they need; the dialog goes with the print window.
  DialogAnswer a = answer.get();
  // A cancel, a closed owner window and the choice of another printer all arrive here as not
  // accepted.
  if (!a.accepted) return std::nullopt;
  return AcceptedProperties{a.printer, a.settings};
}

}  // namespace zarvo
