// Saving PDFs over existing files, and the guard that keeps a save under a new name from
// replacing another open document.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "src/lib/command.h"

namespace zarvo {

inline constexpr const char* kOnlyPdfText = "Only PDF files are supported";
inline constexpr const char* kProtectedOutputText = "Choose a different output file. Merge cannot overwrite an input PDF.";

// The largest file the read commands hand to the page.
inline constexpr std::uint64_t kMaxPdfReadBytes = 1ull << 30;

// Replaces an existing, writable, regular PDF file with `bytes` (which must start "%PDF-")
// through a temporary file ".zarvo-pdf-<pid>-<counter>.tmp" beside it (pdf_save_temp.h). The
// replaced file keeps its permission bits. Answers nothing on success, else the message; the file
// is unchanged after any failure and no temporary file is left behind. Bytes in a memory file are
// copied from it inside the kernel.
std::optional<std::string> save_pdf_over_original(const std::string& path, const ByteArg& bytes);
std::optional<std::string> save_pdf_over_original(const std::string& path, const Bytes& bytes);

// Writes `bytes` as a new file at `path` through a temporary file; never replaces a file that
// appeared meanwhile. Answers nothing or the system's error text.
std::optional<std::string> save_pdf_as_new_file(const std::filesystem::path& path, const ByteArg& bytes);

// Fails with kProtectedOutputText when `output` names one of `protected_paths`: their canonical
// forms (or the texts themselves when a path does not resolve) are equal ignoring ASCII case, or
// both name the same file (hard links included).
std::optional<std::string> guard_protected_output(const std::filesystem::path& output,
                                                  const std::vector<std::string>& protected_paths);

// The file name a save dialog proposes for `suggested`: its last component, else "document.pdf".
std::string default_save_name(const std::string& suggested);

}  // namespace zarvo
