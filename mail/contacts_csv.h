// The contacts as CSV: byte-order mark, header line, every field quoted, CR LF line ends, and an
// apostrophe in front of fields a spreadsheet would take for a formula.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "mail/contacts_store.h"

namespace zarvo::mail {

std::string csv_quote_field(std::string_view text);
std::string contacts_to_csv(const std::vector<Contact>& contacts);

}  // namespace zarvo::mail
