/*
 * Wraps the caller's RGBA rows in a GdkPixbuf, has it saved as JPEG into a buffer allocated by
 * GLib, and copies that buffer into a vector, which cannot adopt foreign memory.
 */
#include "src/native_reader/render/jpeg_writer.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <string>

namespace zarvo::native_reader {

std::optional<std::vector<std::uint8_t>> encode_rgba_jpeg(const std::uint8_t* pixels, std::uint32_t width,
                                                          std::uint32_t height, std::size_t stride,
                                                          std::uint32_t quality) {
  // A view of the caller's pixels, not a copy; the JPEG saver writes R, G, B of each pixel.
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(pixels, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(width),
                                               static_cast<int>(height), static_cast<int>(stride), nullptr, nullptr);
  if (!pixbuf) return std::nullopt;
  // The saver takes its options as text, so a quality of 85 is passed as "85".
  const std::string level = std::to_string(quality);
  gchar* buffer = nullptr;
  gsize size = 0;
  GError* error = nullptr;
  const gboolean saved =
      gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "jpeg", &error, "quality", level.c_str(), nullptr);
  g_object_unref(pixbuf);
  if (!saved) {
    if (error) g_error_free(error);
    g_free(buffer);
    return std::nullopt;
  }
  std::optional<std::vector<std::uint8_t>> out;
  // An allocation failure is caught here so that the GLib buffer is still freed and the caller
  // gets nullopt.
  try {
    out.emplace(reinterpret_cast<const std::uint8_t*>(buffer), reinterpret_cast<const std::uint8_t*>(buffer) + size);
  } catch (const std::bad_alloc&) {
    out.reset();
  }
  g_free(buffer);
  return out;
}

}  // namespace zarvo::native_reader
