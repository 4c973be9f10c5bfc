// The print system on CUPS: printers and what they declare through libcups, and a device that
// draws each sheet as a page of a PDF document (cairo) streamed to the printer's queue while the
// job runs.
#include <cups/cups.h>
#include <cups/ppd.h>
#include <cairo-pdf.h>
#include <cairo.h>

#include <glib.h>

#include <cmath>
#include <cstring>

#include "src/native_print/cups_print_system.h"
#include "src/native_print/print_error.h"

namespace zarvo {

namespace {

// The system's message for an error number, when `text` is one.
bool is_errno_text(const std::string& text) {
  // Compares against the message texts because only the text is at hand here, not the number it
  // came from.
  for (int e = 1; e < 256; ++e)
    if (text == std::strerror(e)) return true;
  return false;
}

// Reads libcups' record of the last request, so it must be called before any further CUPS call
// replaces that record.
SystemError last_cups_error() { return cups_error_of(cupsLastError(), cupsLastErrorString()); }

// Splits at commas and drops empty pieces: "a,,b" gives "a" and "b". A null list gives none, and
// spaces are kept.
std::vector<std::string> split_keywords(const char* list) {
  std::vector<std::string> out;
  if (!list) return out;
  std::string s(list);
  std::size_t start = 0;
  while (start <= s.size()) {
    std::size_t end = s.find(',', start);
    if (end == std::string::npos) end = s.size();
    if (end > start) out.push_back(s.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

bool ends_with(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// A missing attribute or a value that is not a string reads as the empty string, so callers need
// no null checks.
std::string attribute_keyword(ipp_attribute_t* attr, int index = 0) {
  if (!attr) return {};
  const char* v = ippGetString(attr, index, nullptr);
  return v ? v : "";
}

std::vector<std::string> attribute_keywords(ipp_attribute_t* attr) {
  std::vector<std::string> out;
  if (!attr) return out;
  for (int i = 0; i < ippGetCount(attr); ++i) {
    const char* v = ippGetString(attr, i, nullptr);
    if (v) out.emplace_back(v);
  }
  return out;
}

// A text of the print system as valid UTF-8, every invalid byte replaced by U+FFFD (PPD files
// may carry Latin-1 names).
std::string valid_text(const char* text) {
  // The text from g_utf8_make_valid belongs to GLib's allocator, so it is copied and then released
  // with g_free.
  if (!text) return {};
  gchar* valid = g_utf8_make_valid(text, -1);
  std::string out = valid;
  g_free(valid);
  return out;
}

// "tray-1" → "Tray 1" where the printer gives no name of its own.
std::string readable_keyword(const std::string& keyword) {
  std::string s = keyword;
  for (char& c : s)
    if (c == '-' || c == '_') c = ' ';
  if (!s.empty() && s[0] >= 'a' && s[0] <= 'z') s[0] = static_cast<char>(s[0] - 'a' + 'A');
  return s;
}

// The frees of libcups objects, for unique_ptr.
struct DestFree {
  void operator()(cups_dest_t* d) const { cupsFreeDests(1, d); }
};
struct InfoFree {
  void operator()(cups_dinfo_t* i) const { cupsFreeDestInfo(i); }
};
using DestPtr = std::unique_ptr<cups_dest_t, DestFree>;
using InfoPtr = std::unique_ptr<cups_dinfo_t, InfoFree>;

// The horizontal resolution in dots per inch, with the vertical one in y; 0 when the attribute is
// missing or of another type, and y then stays as it was. Of several values the first counts.
// Values per centimetre are converted: 118 × 2.54 = 299.72 becomes 300.
int resolution_of(ipp_attribute_t* attr, int& y) {
  if (!attr || ippGetValueTag(attr) != IPP_TAG_RESOLUTION) return 0;
  ipp_res_t units;
  int x = ippGetResolution(attr, 0, &y, &units);
  if (units == IPP_RES_PER_CM) {
    x = static_cast<int>(std::lround(x * 2.54));
    y = static_cast<int>(std::lround(y * 2.54));
  }
  return x;
}

}  // namespace

// An empty text or a bare errno message says little about the print request, so the standard text
// of the IPP status replaces it. The status number is kept as the code either way.
SystemError cups_error_of(int status, const char* text) {
  std::string message = text ? text : "";
  if (message.empty() || is_errno_text(message)) message = ippErrorString(static_cast<ipp_status_t>(status));
  return {message, static_cast<long>(status)};
}

// Reduces the printer's state and its comma-separated reasons to one word. When several apply,
// offline wins over paper-out and paper-out over error; a stopped printer is offline whatever its
// reasons say.
std::string cups_printer_status(int state, const std::string& reasons) {
  bool offline = state == IPP_PSTATE_STOPPED;
  bool paper_out = false;
  bool error = false;
  for (const std::string& reason : split_keywords(reasons.c_str())) {
    std::string base = reason;
    // The severity suffix is removed to compare the bare reason: "media-empty-warning" becomes
    // "media-empty" and gives "paper-out". The "-error" test below uses the unshortened reason,
    // because base has lost that ending.
    for (const char* suffix : {"-report", "-warning", "-error"})
      if (ends_with(base, suffix)) base.resize(base.size() - std::string(suffix).size());
    if (base == "offline" || base == "shutdown" || base == "paused") offline = true;
    if (base == "media-empty" || base == "media-needed") paper_out = true;
    if (ends_with(reason, "-error")) error = true;
  }
  if (offline) return "offline";
  if (paper_out) return "paper-out";
  if (error) return "error";
  return "ready";
}

// ---- The device ----------------------------------------------------------------------------

class CupsPrintDevice final : public PrintDevice {
 public:
  // Only records the sheet and the options; the queue is first contacted in start_doc. A device
  // can therefore be opened just to measure the sheet without leaving a job behind.
  CupsPrintDevice(std::string printer, const MediaDescription& medium, bool landscape, int dpi_x, int dpi_y,
                  std::vector<std::pair<std::string, std::string>> options)
      : printer_(std::move(printer)), options_(std::move(options)) {
    // The sheet as it prints: a landscape job turns the medium a quarter turn, its left margin
    // becoming the top one.
    if (landscape) {
      // An A4 medium of 21000 by 29700 becomes 29700 wide and 21000 high. The margins move round
      // with the edges and the two resolutions change places, as the axes do.
      width_ = medium.length;
      height_ = medium.width;
      left_ = medium.bottom;
      top_ = medium.left;
      right_ = medium.top;
      bottom_ = medium.right;
      dpi_x_ = dpi_y;
      dpi_y_ = dpi_x;
    } else {
      width_ = medium.width;
      height_ = medium.length;
      left_ = medium.left;
      top_ = medium.top;
      right_ = medium.right;
      bottom_ = medium.bottom;
      dpi_x_ = dpi_x;
      dpi_y_ = dpi_y;
    }
  }

  ~CupsPrintDevice() override {
    // A job that was started but neither finished nor aborted is cancelled, so leaving early
    // through an exception leaves no half-sent job in the queue.
    if (job_id_ > 0 && !ended_ && !aborted_) abort_doc();
    release();
  }

  // The sheet in device units at the device's resolution. At 300 dpi a width of 21000 gives 21000
  // × 300 / 2540 = 2480.3, so 2480. The printable size is computed from the hundredths and rounded
  // once, not as a difference of rounded values.
  DeviceCaps caps() override {
    auto units = [](int hundredths, int dpi) { return static_cast<int>(std::lround(hundredths * double(dpi) / 2540.0)); };
    DeviceCaps c;
    c.dpi_x = dpi_x_;
    c.dpi_y = dpi_y_;
    c.physical_width = units(width_, dpi_x_);
    c.physical_height = units(height_, dpi_y_);
    c.physical_offset_x = units(left_, dpi_x_);
    c.physical_offset_y = units(top_, dpi_y_);
    c.printable_width = units(width_ - left_ - right_, dpi_x_);
    c.printable_height = units(height_ - top_ - bottom_, dpi_y_);
    return c;
  }

  // Creates the job, opens its document and sets up the cairo surface that streams into it.
  // Answers the job's identifier, or 0 with the reason in error_. The order matters: the surface's
  // output goes through http_, which accepts document data only once cupsStartDestDocument has
  // answered "continue".
  int start_doc(const std::string& name) override {
    dest_.reset(cupsGetNamedDest(CUPS_HTTP_DEFAULT, printer_.c_str(), nullptr));
    if (!dest_) return fail();
    // A connection of its own to the scheduler (the client configuration's server, a local
    // socket included), held open while the document streams.
    http_ = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 30000, nullptr);
    if (!http_) return fail();
    info_.reset(cupsCopyDestInfo(http_, dest_.get()));
    if (!info_) return fail();
    int num_options = 0;
    cups_option_t* options = nullptr;
    // cupsAddOption may move the array, so it hands back both the count and the pointer. The same
    // list serves the job and its document, and each path below frees it once.
    for (const auto& [k, v] : options_) num_options = cupsAddOption(k.c_str(), v.c_str(), num_options, &options);
    const std::string title = name.empty() ? "Zarvo PDF" : name;
    int job_id = 0;
    ipp_status_t created =
        cupsCreateDestJob(http_, dest_.get(), info_.get(), &job_id, title.c_str(), num_options, options);
    // IPP statuses up to this one are the successful ones, some of them with remarks; larger
    // values are errors.
    if (created > IPP_STATUS_OK_EVENTS_COMPLETE || job_id <= 0) {
      cupsFreeOptions(num_options, options);
      return fail();
    }
    job_id_ = job_id;
    http_status_t started = cupsStartDestDocument(http_, dest_.get(), info_.get(), job_id, title.c_str(),
                                                  CUPS_FORMAT_PDF, num_options, options, 1);
    cupsFreeOptions(num_options, options);
    if (started != HTTP_STATUS_CONTINUE) {
      // The job exists at the spooler but can receive nothing: it goes, so nothing stays queued.
      const int failed = fail();
      purge_job();
      job_id_ = 0;
      return failed;
    }
    // The surface takes its size in points: 21000 hundredths of a millimetre are about 595.28.
    // `this` goes to the write callback, so the device must stay at its address while the surface
    // lives.
    surface_ = cairo_pdf_surface_create_for_stream(&CupsPrintDevice::write, this, points(width_), points(height_));
    cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_TITLE, title.c_str());
    cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_CREATOR, "Zarvo PDF");
    cr_ = cairo_create(surface_);
    // cairo reports a failed surface through the context as well, so this one check covers both
    // creations.
    if (cairo_status(cr_) != CAIRO_STATUS_SUCCESS) {
      error_ = {cairo_status_to_string(cairo_status(cr_)), static_cast<long>(cairo_status(cr_))};
      abort_doc();
      job_id_ = 0;
      return 0;
    }
    return job_id;
  }

  // Prepares the sheet for drawing in device units; 0 when the document can take no more. It has
  // to come before any drawing on the page, because cairo applies a PDF page size only to a page
  // that is still empty.
  int start_page() override {
    if (!drawing_ok()) return 0;
    cairo_pdf_surface_set_size(surface_, points(width_), points(height_));
    // Device units from the top-left corner of the printable area.
    cairo_identity_matrix(cr_);
    cairo_translate(cr_, points(left_), points(top_));
    // One device unit at 300 dpi is 72 / 300 = 0.24 points. The translation comes before the
    // scaling, so the margins are given in points.
    cairo_scale(cr_, 72.0 / dpi_x_, 72.0 / dpi_y_);
    cairo_reset_clip(cr_);
    depth_ = 0;
    return 1;
  }

  // Answers the new nesting depth, which is at least 1, so 0 can stand for failure.
  int save_state() override {
    if (!drawing_ok()) return 0;
    cairo_save(cr_);
    return ++depth_;
  }

  void intersect_clip(const DeviceRect& r) override {
    if (!cr_) return;
    // The edges become double before the subtraction, so a very wide rectangle cannot overflow an
    // integer. cairo_clip only ever narrows the clip; widening it again takes restore_state.
    cairo_rectangle(cr_, r.left, r.top, double(r.right) - r.left, double(r.bottom) - r.top);
    cairo_clip(cr_);
  }

  int stretch_image(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                    const PageImage& image) override {
    // Draws the whole image into the given rectangle of device units. Answers 0 when the document
    // has failed, and 1 when there was nothing to draw, since an empty image is no reason to stop
    // the job.
    if (!drawing_ok()) return 0;
    if (width <= 0 || height <= 0 || image.width == 0 || image.height == 0) return 1;  // nothing to draw
    // The image is read in place; the PDF surface takes its own snapshot before the buffer goes.
    cairo_surface_t* source = cairo_image_surface_create_for_data(
        const_cast<unsigned char*>(image.pixels), CAIRO_FORMAT_RGB24, static_cast<int>(image.width),
        static_cast<int>(image.height), static_cast<int>(image.width) * 4);
    cairo_save(cr_);
    cairo_translate(cr_, x, y);
    // An image 1000 pixels wide for a rectangle of 2000 units is scaled by 2. The source sits at
    // 0, 0 because the translation has already moved the origin to x, y.
    cairo_scale(cr_, double(width) / image.width, double(height) / image.height);
    cairo_set_source_surface(cr_, source, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_GOOD);
    cairo_paint(cr_);
    // This save and restore pair stays inside the method and is not counted in depth_, so the
    // caller's own saved states keep their numbering.
    cairo_restore(cr_);
    cairo_surface_destroy(source);
    return drawing_ok() ? 1 : 0;
  }

  // Undoes the innermost save_state, whatever number is passed, so calls must pair up in reverse
  // order. Without an open save it does nothing; an unmatched cairo_restore would put the context
  // into a lasting error state.
  void restore_state(int) override {
    if (cr_ && depth_ > 0) {
      cairo_restore(cr_);
      --depth_;
    }
  }

  int end_page() override {
    if (!drawing_ok()) return 0;
    cairo_show_page(cr_);  // the page goes to the queue now
    // Checked again because showing the page runs the write callback, where sending to the printer
    // can fail.
    return drawing_ok() ? 1 : 0;
  }

  // Completes the PDF, then the request that carries it. The surface must be finished first, since
  // that writes the rest of the document through write. On failure ended_ stays false, so
  // abort_doc or the destructor can still cancel the job.
  int end_doc() override {
    if (!drawing_ok()) return 0;
    cairo_destroy(cr_);
    cr_ = nullptr;
    cairo_surface_finish(surface_);
    const cairo_status_t finished = cairo_surface_status(surface_);
    // Tested before cairo's status: a failed send also shows up there, but only as a general write
    // error, while error_ already holds the reason from CUPS.
    if (write_failed_) return 0;
    if (finished != CAIRO_STATUS_SUCCESS) {
      error_ = {cairo_status_to_string(finished), static_cast<long>(finished)};
      return 0;
    }
    if (cupsFinishDestDocument(http_, dest_.get(), info_.get()) > IPP_STATUS_OK_EVENTS_COMPLETE) return fail();
    // From here on abort_doc does nothing, as the queue holds the whole document.
    ended_ = true;
    return 1;
  }

  // Stops the document and removes its job. Repeated calls and calls after a successful end_doc
  // have no effect.
  void abort_doc() override {
    if (aborted_ || ended_) return;
    // Set before the cairo objects go, because destroying an unfinished surface would otherwise
    // send the end of the PDF through write and complete the document.
    aborted_ = true;
    // The document request is left unfinished, so the queue never receives a whole document;
    // then the job is cancelled and purged.
    if (cr_) {
      cairo_destroy(cr_);
      cr_ = nullptr;
    }
    if (surface_) {
      cairo_surface_destroy(surface_);  // writes nothing more: the write function refuses
      surface_ = nullptr;
    }
    if (http_) {
      httpClose(http_);
      http_ = nullptr;
    }
    if (job_id_ > 0) purge_job();
  }

  // The reason of the latest failure. It is not cleared by later successes, so it means something
  // only right after a method has answered 0.
  SystemError last_error() override { return error_; }

 private:
  // There are 2540 hundredths of a millimetre, or 72 points, in an inch.
  static double points(int hundredths) { return hundredths * 72.0 / 2540.0; }

  // Called by cairo whenever it has PDF bytes, mostly while a page is shown or the surface is
  // finished. After the first failure it refuses everything, so no later piece can follow a gap in
  // the stream.
  static cairo_status_t write(void* closure, const unsigned char* data, unsigned int length) {
    auto* self = static_cast<CupsPrintDevice*>(closure);
    if (self->aborted_ || self->write_failed_ || !self->http_) return CAIRO_STATUS_WRITE_ERROR;
    if (cupsWriteRequestData(self->http_, reinterpret_cast<const char*>(data), length) != HTTP_STATUS_CONTINUE) {
      self->write_failed_ = true;
      self->error_ = last_cups_error();
      return CAIRO_STATUS_WRITE_ERROR;
    }
    return CAIRO_STATUS_SUCCESS;
  }

  // Whether the document can still take drawing; the methods that report success ask it first. A
  // failed send leaves error_ alone, so the message from CUPS is not replaced by cairo's.
  bool drawing_ok() {
    if (!cr_ || aborted_ || ended_) return false;
    if (write_failed_) return false;
    const cairo_status_t s = cairo_status(cr_);
    if (s != CAIRO_STATUS_SUCCESS) {
      error_ = {cairo_status_to_string(s), static_cast<long>(s)};
      return false;
    }
    return true;
  }

  // Records the last CUPS error and answers 0, so that callers can write "return fail();".
  int fail() {
    error_ = last_cups_error();
    return 0;
  }

  void purge_job() {
    // Goes over the default connection, because http_ may be closed or in the middle of the
    // document request. The final 1 asks for the job to be purged, not merely cancelled.
    cupsCancelJob2(CUPS_HTTP_DEFAULT, printer_.c_str(), job_id_, 1);
  }

  // The context goes before its surface and the surface before the connection, since destroying a
  // surface may still call write, which uses http_.
  void release() {
    if (cr_) cairo_destroy(cr_);
    if (surface_) cairo_surface_destroy(surface_);
    if (http_) httpClose(http_);
    cr_ = nullptr;
    surface_ = nullptr;
    http_ = nullptr;
  }

  std::string printer_;
  std::vector<std::pair<std::string, std::string>> options_;
  int width_ = 0, height_ = 0, left_ = 0, top_ = 0, right_ = 0, bottom_ = 0;  // hundredths of a mm
  int dpi_x_ = 300, dpi_y_ = 300;
  // Kept for the whole job, since starting and finishing the document need the same destination
  // and information.
  DestPtr dest_;
  InfoPtr info_;
  http_t* http_ = nullptr;
  // 0 while there is no job to cancel; a positive number makes the destructor and abort_doc
  // responsible for it.
  int job_id_ = 0;
  cairo_surface_t* surface_ = nullptr;
  cairo_t* cr_ = nullptr;
  // Number of save_state calls on the current page that are not yet restored.
  int depth_ = 0;
  // Set by write when the connection refuses data, and never reset: the document cannot be
  // continued after that.
  bool write_failed_ = false;
  bool ended_ = false;
  bool aborted_ = false;
  SystemError error_;
};

// ---- The system ----------------------------------------------------------------------------

std::vector<PrinterListing> CupsPrintSystem::list_printers(std::string& default_name) {
  // Cleared first, so it stays empty when no printer is marked as the default.
  default_name.clear();
  cups_dest_t* dests = nullptr;
  const int n = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
  if (n <= 0) {
    // No printer, or no scheduler to ask: either way there is nothing to list.
    cupsFreeDests(n, dests);
    return {};
  }
  std::vector<PrinterListing> out;
  for (int i = 0; i < n; ++i) {
    const cups_dest_t& d = dests[i];
    if (d.instance) continue;  // saved option sets of a printer, not printers
    const char* state = cupsGetOption("printer-state", d.num_options, d.options);
    const char* reasons = cupsGetOption("printer-state-reasons", d.num_options, d.options);
    // A printer that reports no state counts as idle, and one without reasons has none to weigh.
    out.push_back({valid_text(d.name), cups_printer_status(state ? std::atoi(state) : IPP_PSTATE_IDLE, reasons ? reasons : "")});
    // Converted the same way as the listed name, so that the two compare equal.
    if (d.is_default) default_name = valid_text(d.name);
  }
  cupsFreeDests(n, dests);
  return out;
}

// Asks CUPS what the printer offers and which values it starts from. Throws PrintError when the
// printer or its information cannot be had; a single missing attribute only leaves its part of the
// description empty or at its default.
PrinterDescription CupsPrintSystem::describe(const std::string& printer) {
  DestPtr dest(cupsGetNamedDest(CUPS_HTTP_DEFAULT, printer.c_str(), nullptr));
  if (!dest) throw PrintError(with_system_error("Unable to open printer", last_cups_error()));
  InfoPtr info(cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest.get()));
  if (!info) throw PrintError(with_system_error("Unable to open printer", last_cups_error()));
  http_t* http = CUPS_HTTP_DEFAULT;
  cups_dest_t* d = dest.get();
  cups_dinfo_t* in = info.get();

  PrinterDescription desc;
  const int count = cupsGetDestMediaCount(http, d, in, CUPS_MEDIA_FLAGS_DEFAULT);
  // At most 4097 entries are looked at, and an entry that cannot be read is skipped, so desc.media
  // may be shorter than count.
  for (int i = 0; i < count && i < 4097; ++i) {
    cups_size_t size;
    if (!cupsGetDestMediaByIndex(http, d, in, i, CUPS_MEDIA_FLAGS_DEFAULT, &size)) continue;
    MediaDescription m;
    m.pwg_name = size.media;
    // The name to show is the localized one, else the PPD name of the standard size, else the PWG
    // name itself. pwg_name keeps the keyword that open_device later sends as "media".
    const char* localized = cupsLocalizeDestMedia(http, d, in, CUPS_MEDIA_FLAGS_DEFAULT, &size);
    if (localized && *localized) {
      m.name = valid_text(localized);
    } else if (pwg_media_t* pwg = pwgMediaForPWG(size.media); pwg && pwg->ppd) {
      m.name = pwg->ppd;
    } else {
      m.name = size.media;
    }
    // No margins on any side means borderless, which is added unless the name says so already.
    // Leaving out the first letter makes the search match both "Borderless" and "borderless".
    if (size.left == 0 && size.right == 0 && size.top == 0 && size.bottom == 0 &&
        m.name.find("orderless") == std::string::npos)
      m.name += " (borderless)";
    m.width = size.width;
    m.length = size.length;
    m.left = size.left;
    m.right = size.right;
    m.top = size.top;
    m.bottom = size.bottom;
    desc.media.push_back(std::move(m));
  }
  desc.default_media = attribute_keyword(cupsFindDestDefault(http, d, in, "media"));

  // The order of desc.sources matters: open_device finds a tray by its position in this list.
  for (const std::string& source : attribute_keywords(cupsFindDestSupported(http, d, in, "media-source"))) {
    const char* localized = cupsLocalizeDestValue(http, d, in, "media-source", source.c_str());
    // A localized text equal to the keyword is no real name, so the keyword is made readable
    // instead.
    std::string name =
        localized && *localized && source != localized ? valid_text(localized) : readable_keyword(valid_text(source.c_str()));
    desc.sources.push_back({source, name});
  }
  desc.default_source = attribute_keyword(cupsFindDestDefault(http, d, in, "media-source"));

  for (const std::string& mode : attribute_keywords(cupsFindDestSupported(http, d, in, "print-color-mode")))
    if (mode == "color" || mode == "auto") desc.color = true;
  const std::string color_default = attribute_keyword(cupsFindDestDefault(http, d, in, "print-color-mode"));
  // A printer that can print colour but declares no default mode counts as starting in colour,
  // since an empty keyword matches none of the three.
  desc.default_color = desc.color && color_default != "monochrome" && color_default != "auto-monochrome" &&
                       color_default != "process-monochrome";

  for (const std::string& sides : attribute_keywords(cupsFindDestSupported(http, d, in, "sides")))
    if (sides.rfind("two-sided", 0) == 0) desc.duplex = true;
  desc.default_sides = attribute_keyword(cupsFindDestDefault(http, d, in, "sides"));

  if (ipp_attribute_t* o = cupsFindDestDefault(http, d, in, "orientation-requested"))
    desc.default_landscape = ippGetInteger(o, 0) == IPP_ORIENT_LANDSCAPE;

  int y = 0;
  int x = resolution_of(cupsFindDestDefault(http, d, in, "printer-resolution"), y);
  // The first supported resolution stands in when no default is declared. If that is missing too,
  // desc keeps its initial values and open_device falls back to 300.
  if (x <= 0) x = resolution_of(cupsFindDestSupported(http, d, in, "printer-resolution"), y);
  if (x > 0 && y > 0) {
    desc.dpi_x = x;
    desc.dpi_y = y;
  }
  return desc;
}

// Turns the driver settings into CUPS job options and a device for the sheet. A medium without a
// size is refused at once, because no page could be measured or drawn on it.
std::unique_ptr<PrintDevice> CupsPrintSystem::open_device(const std::string& printer, const PrinterDescription& d,
                                                          const MediaDescription& medium, const DriverSettings& s) {
  if (medium.width <= 0 || medium.length <= 0)
    throw PrintError(with_system_error("Unable to prepare printer", {"The paper size has no dimensions", 0}));
  // Options chosen in the properties dialog first; the job's own choices override them.
  std::map<std::string, std::string> options = s.options;
  for (const char* own : {"copies", "collate", "multiple-document-handling", "number-up", "page-ranges",
                          "orientation-requested", "landscape", "fit-to-page", "print-scaling", "scaling",
                          "page-set", "outputorder", "mirror", "position"})
    options.erase(own);
  options["media"] = medium.pwg_name;
  options["copies"] = "1";
  // A choice counts only when its bit in fields is set; otherwise an option from the properties
  // dialog stays in force.
  if (s.fields & kFieldColor) options["print-color-mode"] = s.color == kColorColor ? "color" : "monochrome";
  if (s.fields & kFieldDuplex)
    options["sides"] = s.duplex == kDuplexLongEdge    ? "two-sided-long-edge"
                       : s.duplex == kDuplexShortEdge ? "two-sided-short-edge"
                                                      : "one-sided";
  if (s.fields & kFieldDefaultSource) {
    const std::size_t base = kTrayIndexBase;
    // Trays are numbered from kTrayIndexBase, so that value itself means d.sources[0]. A number
    // outside the list leaves any "media-source" already in the options unchanged.
    const int index = s.default_source - static_cast<int>(base);
    if (index >= 0 && static_cast<std::size_t>(index) < d.sources.size())
      options["media-source"] = d.sources[static_cast<std::size_t>(index)].keyword;
  }
  // Without a declared resolution the sheet is measured at 300 dots per inch.
  const int dpi_x = d.dpi_x > 0 ? d.dpi_x : 300;
  const int dpi_y = d.dpi_y > 0 ? d.dpi_y : 300;
  return std::make_unique<CupsPrintDevice>(printer, medium, s.orientation == kOrientLandscape, dpi_x, dpi_y,
                                           std::vector<std::pair<std::string, std::string>>(options.begin(), options.end()));
}

}  // namespace zarvo
