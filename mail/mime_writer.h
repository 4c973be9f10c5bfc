// The MIME primitives of outgoing mail: header fields, transfer encodings and the multipart tree.
//
// Our own rather than a library's: none of the allowed libraries writes MIME, and the message has
// fixed rules here: CR LF line ends, only 7-bit transfer encodings, no line longer than 998 bytes,
// encoded words for long or non-ASCII header text and RFC 2231 for non-ASCII file names, and one
// formatted byte string that both SMTP and the IMAP Sent copy receive unchanged.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zarvo::mail::mime {

// One part of the tree. A multipart has a subtype and children; a leaf has its encoded body.
struct Part {
  std::string content_type;             // for a multipart: "multipart/<subtype>"
  std::vector<std::string> fields;      // further header fields, each complete and ending in CR LF
  std::string body;                     // a leaf's encoded body
  std::vector<Part> children;           // a multipart's parts, in order
  bool is_multipart() const { return content_type.rfind("multipart/", 0) == 0; }
};

// Leaves.
Part text_part(std::string_view subtype, std::string_view utf8_text);  // text/<subtype>; charset=utf-8, quoted-printable
Part binary_part(std::string_view content_type, const std::vector<std::uint8_t>& bytes);  // base64
Part multipart(std::string_view subtype, std::vector<Part> children);

// Header fields, each "Name: value" folded and ending in CR LF.
std::string unstructured_field(std::string_view name, std::string_view utf8);
std::string mailbox_field(std::string_view name, std::string_view display_name, std::string_view address);
std::string address_list_field(std::string_view name, const std::vector<std::string>& addresses);
std::string attachment_disposition_field(std::string_view file_name);
std::string date_field(std::chrono::system_clock::time_point when);

// The top-level header fields followed by the part (its own Content-Type and fields included).
std::string format_message(const std::vector<std::string>& top_fields, const Part& root);

// True when the bytes are 7-bit without NUL, every line ends in CR LF and no line is longer than
// 998 bytes.
bool is_transport_safe(std::string_view message);

// Encodings, exposed for tests.
std::string encode_base64_lines(const std::uint8_t* data, std::size_t size);
// Plain base64 (no line breaks) of the bytes.
std::string base64(std::string_view bytes);
std::string encode_quoted_printable(std::string_view text);

}  // namespace zarvo::mail::mime
