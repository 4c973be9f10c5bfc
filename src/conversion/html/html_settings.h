// The page settings of an HTML conversion and the script that applies them to the document.
#pragma once

#include <string>
#include <utility>

#include "src/conversion/outcome.h"
#include "src/lib/command.h"

namespace zarvo {

struct HtmlSettings {
  std::string page_size;  // "A4" or "Letter"
  bool landscape = false;
  double margin_mm = 0;  // on all four sides
  bool background = false;
};

// Reads the record argument: an object with the four fields (other keys ignored) or an array of
// the four values in field order. Throws ArgError naming the field or the expected record.
HtmlSettings read_html_settings(Args& args, const std::string& key);

// The paper as (width, height) in millimetres, portrait order. A margin outside 0 to 40 (or not a
// number) answers "Invalid page margins" before the page size is looked at; a page size other
// than "A4" or "Letter" answers "Unsupported page size".
Outcome<std::pair<double, double>> html_page_size(const HtmlSettings& settings);

// The shortest decimal text that reads back as the same number, never with an exponent, and
// without a decimal point when whole: 210, 215.9, 12.5, 0.0000001.
std::string css_number(double value);

// The script run once in the loaded document: it adds the page rule for the paper (turned for
// landscape) and margin, switches the images to eager loading and sets window.__zarvoHtmlReady
// once fonts and images have settled, with window.__zarvoHtmlMissing telling whether an image
// or a linked style sheet failed.
std::string html_readiness_script(const HtmlSettings& settings, std::pair<double, double> page_mm);

// Polled until it answers "ready" or "missing" (as JSON strings).
inline constexpr const char* kHtmlReadinessExpression =
    "window.__zarvoHtmlReady ? (window.__zarvoHtmlMissing ? 'missing' : 'ready') : 'waiting'";

}  // namespace zarvo
