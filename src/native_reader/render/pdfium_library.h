// The PDFium library (its FPDF C interface), loaded at run time from one file and bound by name.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "src/native_reader/reader_result.h"

namespace zarvo::native_reader {

using FpdfDocument = void*;
using FpdfPage = void*;
using FpdfBitmap = void*;

struct PdfiumLibrary {
  void (*destroy_library)() = nullptr;
  FpdfDocument (*load_mem_document)(const void* data, std::size_t size, const char* password) = nullptr;
  void (*close_document)(FpdfDocument document) = nullptr;
  int (*get_page_count)(FpdfDocument document) = nullptr;
  FpdfPage (*load_page)(FpdfDocument document, int index) = nullptr;
  void (*close_page)(FpdfPage page) = nullptr;
  float (*get_page_width)(FpdfPage page) = nullptr;
  float (*get_page_height)(FpdfPage page) = nullptr;
  FpdfBitmap (*bitmap_create)(int width, int height, int format, void* first_scan, int stride) = nullptr;
  void (*bitmap_destroy)(FpdfBitmap bitmap) = nullptr;
  int (*bitmap_fill_rect)(FpdfBitmap bitmap, int left, int top, int width, int height, unsigned long color) = nullptr;
  void (*render_page_bitmap)(FpdfBitmap bitmap, FpdfPage page, int start_x, int start_y, int size_x, int size_y,
                             int rotate, int flags) = nullptr;
  void* module = nullptr;  // the dlopen handle

  PdfiumLibrary() = default;
  PdfiumLibrary(const PdfiumLibrary&) = delete;
  PdfiumLibrary& operator=(const PdfiumLibrary&) = delete;
  // Calls FPDF_DestroyLibrary and unloads the module. Every document must be released first.
  ~PdfiumLibrary();
};

// Loads the library from exactly this absolute path, binds the thirteen entry points and calls
// FPDF_InitLibrary once. Errors: "PDFIUM_LIBRARY_PATH" (not absolute), "PDFIUM_LIBRARY: " plus the
// loader's text, "PDFIUM_SYMBOL: " plus the loader's text for the first missing entry point.
ReaderResult<std::unique_ptr<PdfiumLibrary>> load_pdfium(const std::filesystem::path& path);

}  // namespace zarvo::native_reader
