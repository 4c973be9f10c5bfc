/*
 * Turns the page settings of a request into checked values, a paper size and the script that adds
 * the page rule. Reading them checks only presence and JSON types; the margin range and the page
 * name are judged by html_page_size, which therefore has to succeed before the script is built
 * from its result.
 */
#include "src/conversion/html/html_settings.h"

#include <charconv>
#include <cmath>

#include "src/lib/quoted_value.h"

namespace zarvo {

namespace {

// The order matters: from_values reads its values by these positions, and the array form of the
// argument is taken in the same order.
const char* kFields[] = {"pageSize", "landscape", "marginMm", "background"};

// Checks the values in field order, so the first one of a wrong type is the one reported. A whole
// number such as 10 is accepted for the margin as well as 10.5.
HtmlSettings from_values(const std::string& key, const Json* values[4]) {
  HtmlSettings s;
  if (!values[0]->is_string()) throw ArgError(key, "invalid type: " + describe_json(*values[0]) + ", expected a string");
  s.page_size = values[0]->get<std::string>();
  if (!values[1]->is_boolean()) throw ArgError(key, "invalid type: " + describe_json(*values[1]) + ", expected a boolean");
  s.landscape = values[1]->get<bool>();
  if (!values[2]->is_number()) throw ArgError(key, "invalid type: " + describe_json(*values[2]) + ", expected f64");
  s.margin_mm = values[2]->get<double>();
  if (!values[3]->is_boolean()) throw ArgError(key, "invalid type: " + describe_json(*values[3]) + ", expected a boolean");
  s.background = values[3]->get<bool>();
  return s;
}

}  // namespace

HtmlSettings read_html_settings(Args& args, const std::string& key) {
  const Json& v = args.value(key);
  const Json* values[4];
  if (v.is_object()) {
    for (int i = 0; i < 4; ++i) {
      auto it = v.find(kFields[i]);
      // No field has a default here. One that is present but null passes this test and fails the
      // type check in from_values.
      if (it == v.end()) throw ArgError(key, std::string("missing field `") + kFields[i] + "`");
      values[i] = &*it;
    }
  } else if (v.is_array()) {
    if (v.size() != 4)
      throw ArgError(key, "invalid length " + std::to_string(v.size()) + ", expected struct HtmlSettings with 4 elements");
    for (int i = 0; i < 4; ++i) values[i] = &v[static_cast<std::size_t>(i)];
  } else {
    throw ArgError(key, "invalid type: " + describe_json(v) + ", expected struct HtmlSettings");
  }
  return from_values(key, values);
}

Outcome<std::pair<double, double>> html_page_size(const HtmlSettings& settings) {
  // NaN compares false with both bounds, so without the isfinite test it would pass as a margin.
  if (!std::isfinite(settings.margin_mm) || settings.margin_mm < 0 || settings.margin_mm > 40)
    return Message{"Invalid page margins"};
  if (settings.page_size == "A4") return std::pair<double, double>(210, 297);
  if (settings.page_size == "Letter") return std::pair<double, double>(215.9, 279.4);
  return Message{"Unsupported page size"};
}

std::string css_number(double value) {
  // Fixed notation without a precision gives the shortest text that reads back exactly.
  char buffer[400];
  // The buffer has room for any double in this notation: the largest takes 309 digits, and the
  // smallest positive one, 5e-324, takes 326 characters.
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  if (ec != std::errc()) return "0";
  return std::string(buffer, end);
}

std::string html_readiness_script(const HtmlSettings& settings, std::pair<double, double> page_mm) {
  // Landscape swaps the sides, so A4 given as (210, 297) becomes a page rule of 297mm by 210mm.
  double width = settings.landscape ? page_mm.second : page_mm.first;
  double height = settings.landscape ? page_mm.first : page_mm.second;
  std::string script =
      "(()=>{const style=document.createElement('style');style.textContent='@page {size:";
  script += css_number(width);
  script += "mm ";
  script += css_number(height);
  script += "mm!important;margin:";
  script += css_number(settings.margin_mm);
  // Lazy images might otherwise never load in a view that nobody scrolls. A failed image also
  // resolves its promise, so it cannot hold up the rest, and is found afterwards by its zero
  // naturalWidth. The missing flag is set before the ready flag because the poll reads it as soon
  // as ready is true. The script itself returns at once, without waiting for the promises.
  script +=
      "mm!important;}';document.head.appendChild(style);const images=[...document.images];"
      "images.forEach(i=>i.loading='eager');window.__zarvoHtmlReady=false;"
      "Promise.all([document.fonts.ready,...images.map(i=>i.complete?Promise.resolve():new Promise(r=>{"
      "i.addEventListener('load',r,{once:true});i.addEventListener('error',r,{once:true});}))]).then(()=>{"
      "window.__zarvoHtmlMissing=images.some(i=>!i.naturalWidth)||"
      "[...document.querySelectorAll('link[rel=stylesheet]')].some(l=>!l.sheet);"
      "window.__zarvoHtmlReady=true;});return true;})()";
  return script;
}

}  // namespace zarvo
