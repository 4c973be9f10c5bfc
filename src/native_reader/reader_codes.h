// The error codes the native reader answers; the page maps them to its own messages.
#pragma once

namespace zarvo::native_reader {

inline constexpr const char* kArguments = "NATIVE_READER_ARGUMENTS";
inline constexpr const char* kBusy = "NATIVE_READER_BUSY";
inline constexpr const char* kCancelled = "NATIVE_READER_CANCELLED";
inline constexpr const char* kImageLimit = "NATIVE_READER_IMAGE_LIMIT";
inline constexpr const char* kSession = "NATIVE_READER_SESSION";
// Tells a finished image that is too large from one that could not be made, which has its own
// code.
inline constexpr const char* kSource = "NATIVE_READER_SOURCE";
// The file no longer matches the request: its byte count differs from the given length, or its
// SHA-256 differs from the expected one.
inline constexpr const char* kSourceChanged = "NATIVE_READER_SOURCE_CHANGED";
inline constexpr const char* kTimeout = "NATIVE_READER_TIMEOUT";
inline constexpr const char* kUnavailable = "NATIVE_READER_UNAVAILABLE";

inline constexpr const char* kPdfiumBitmap = "PDFIUM_BITMAP";
// One code for three failures: PDFium gave no document, no page or no bitmap.
inline constexpr const char* kPdfiumHandle = "PDFIUM_HANDLE";
inline constexpr const char* kPdfiumLibraryPath = "PDFIUM_LIBRARY_PATH";
// A prefix with the loader's own text appended, so a comparison has to test how the answer starts;
// kPdfiumSymbolPrefix works the same way.
inline constexpr const char* kPdfiumLibraryPrefix = "PDFIUM_LIBRARY: ";
inline constexpr const char* kPdfiumPageSize = "PDFIUM_PAGE_SIZE";
inline constexpr const char* kPdfiumJpeg = "PDFIUM_JPEG";
inline constexpr const char* kPdfiumPng = "PDFIUM_PNG";
inline constexpr const char* kPdfiumRenderLimit = "PDFIUM_RENDER_LIMIT";
inline constexpr const char* kPdfiumSource = "PDFIUM_SOURCE";
inline constexpr const char* kPdfiumSourceLimit = "PDFIUM_SOURCE_LIMIT";
inline constexpr const char* kPdfiumSymbolPrefix = "PDFIUM_SYMBOL: ";

}  // namespace zarvo::native_reader
