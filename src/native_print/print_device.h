// A printer device for one job or one measurement, in the manner of a printer device context:
// its resolution and sheet in device units, and a spooler document of pages on which page images
// are drawn. Device coordinates start at the top-left corner of the printable area. Deleting the
// device releases it; a started document that was neither ended nor aborted is aborted then.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "src/native_print/print_error.h"

namespace zarvo {

// What the device reports of itself, in device units (dots) and dots per inch.
struct DeviceCaps {
  int dpi_x = 0, dpi_y = 0;                          // LOGPIXELSX, LOGPIXELSY
  int physical_width = 0, physical_height = 0;       // PHYSICALWIDTH, PHYSICALHEIGHT
  int physical_offset_x = 0, physical_offset_y = 0;  // PHYSICALOFFSETX, PHYSICALOFFSETY
  int printable_width = 0, printable_height = 0;     // HORZRES, VERTRES
};

struct DeviceRect {
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// Pixels of a page image: width × height × 4 bytes, blue, green, red and one unused byte per
// pixel, rows from top to bottom without padding.
struct PageImage {
  std::uint32_t width = 0, height = 0;
  const std::uint8_t* pixels = nullptr;
};

class PrintDevice {
 public:
  virtual ~PrintDevice() = default;

  virtual DeviceCaps caps() = 0;
  // Starts the spooler document; the job identifier (> 0), or 0 or less on failure.
  virtual int start_doc(const std::string& document_name) = 0;
  virtual int start_page() = 0;   // > 0 on success
  virtual int save_state() = 0;   // a state number (> 0), 0 on failure
  virtual void intersect_clip(const DeviceRect& rect) = 0;
  // Draws the whole image stretched to the destination (origin and size); 0 on failure.
  virtual int stretch_image(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                            const PageImage& image) = 0;
  virtual void restore_state(int state) = 0;
  virtual int end_page() = 0;  // > 0 on success
  virtual int end_doc() = 0;   // > 0 on success
  // Stops the document so that nothing of it prints and no job of it stays queued.
  virtual void abort_doc() = 0;
  // The system's failure of the last call that failed.
  virtual SystemError last_error() = 0;
};

}  // namespace zarvo
