// One page image the page asks for: the Render record, how it is read from the command argument,
// its limits, and the key under which its image is cached.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "src/native_reader/request/image_output.h"

namespace zarvo::native_reader {

struct Render {
  std::string token;       // the session's token
  std::string request_id;  // the caller's identifier of this render, used to cancel it
  std::uint32_t page = 0;  // 1-based
  std::uint32_t width = 0;   // image size in pixels
  std::uint32_t height = 0;
  std::array<double, 4> crop{};  // x, y, w, h as fractions of the page, from its top-left corner
};

// Reads the "request" argument: an object with exactly the keys token, requestId, page, width,
// height and crop, or an array of those six values in that order. Throws std::invalid_argument
// with the reason when the value does not read as a Render.
Render read_render(const nlohmann::json& value);

// The limits every render must keep; nullopt when it keeps them, else "NATIVE_READER_ARGUMENTS".
std::optional<std::string> validate_render_request(const Render& request);

// token:page:width:height:[x, y, w, h], each crop value in billionths of the page, rounded; a
// JPEG adds ":jpeg" and its quality, so that it is never taken for the PNG of the same request.
std::string render_cache_key(const Render& request, const ImageOutput& output = {});

}  // namespace zarvo::native_reader
