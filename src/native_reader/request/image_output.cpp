/*
 * Turns the JSON image argument into an ImageOutput, or throws at the first rule it breaks.
 * Unknown keys are refused before the format is looked at; the format then decides whether
 * `quality` is forbidden (PNG) or required (JPEG).
 */
#include "src/native_reader/request/image_output.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "src/lib/quoted_value.h"

namespace zarvo::native_reader {

ImageOutput read_image_output(const nlohmann::json& value) {
  if (!value.is_object()) throw std::invalid_argument("invalid type: expected an image format");
  for (auto it = value.begin(); it != value.end(); ++it) {
    if (it.key() != "format" && it.key() != "quality") throw std::invalid_argument("unknown field " + quoted_name(it.key()));
  }
  auto format = value.find("format");
  if (format == value.end()) throw std::invalid_argument("missing field `format`");
  if (!format->is_string()) throw std::invalid_argument("invalid type for `format`: expected a string");
  const std::string name = format->get<std::string>();
  auto quality = value.find("quality");
  ImageOutput output;
  if (name == "png") {
    // Quality is refused here rather than ignored, so a PNG result keeps the default quality 0 and
    // equal PNG outputs compare equal.
    if (quality != value.end()) throw std::invalid_argument("unknown field `quality` for a PNG image");
    return output;
  }
  if (name != "jpeg") throw std::invalid_argument("unknown variant " + quoted_name(name) + ", expected `png` or `jpeg`");
  if (quality == value.end()) throw std::invalid_argument("missing field `quality`");
  if (!quality->is_number_integer()) throw std::invalid_argument("invalid type for `quality`: expected a whole number");
  // An unsigned value is capped at 1000 before the cast, since one above the signed 64-bit maximum
  // would not fit: 18446744073709551615 becomes 1000 and fails the range check below. A negative
  // value stays signed and fails the same check.
  const long long q = quality->is_number_unsigned() ? static_cast<long long>(std::min<std::uint64_t>(quality->get<std::uint64_t>(), 1000))
                                                    : quality->get<std::int64_t>();
  if (q < kMinJpegQuality || q > kMaxJpegQuality) {
    throw std::invalid_argument("invalid value for `quality`: expected 30 to 100");
  }
  output.format = ImageOutput::Format::Jpeg;
  output.quality = static_cast<std::uint32_t>(q);
  return output;
}

}  // namespace zarvo::native_reader
