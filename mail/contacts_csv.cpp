/*
 * Builds the text row by row, passing both fields of a contact through one quoting helper, which
 * first decides whether the field needs a guard.
 */
#include "mail/contacts_csv.h"

#include "src/lib/text_rules.h"

namespace zarvo::mail {

namespace {

bool needs_formula_guard(std::string_view text) {
  if (text.empty()) return false;
  const char first = text.front();
  if (first == '\'' || first == '\t' || first == '\r' || first == '\n') return true;
  for (char32_t c : decode_utf8(text)) {
    // Leading spaces are skipped, so "  =1+1" is judged by its "=" and guarded; text of spaces
    // alone needs no guard.
    if (is_white_space(c)) continue;
    return c == '=' || c == '+' || c == '-' || c == '@';
  }
  return false;
}

}  // namespace

std::string csv_quote_field(std::string_view text) {
  std::string out = "\"";
  if (needs_formula_guard(text)) out.push_back('\'');
  for (char c : text) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

std::string contacts_to_csv(const std::vector<Contact>& contacts) {
  std::string out = "\xEF\xBB\xBF" "Name,Email\r\n";
  for (const Contact& c : contacts) out += csv_quote_field(c.name) + "," + csv_quote_field(c.email) + "\r\n";
  return out;
}

}  // namespace zarvo::mail
