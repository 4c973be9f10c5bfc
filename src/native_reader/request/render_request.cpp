/*
 * Reads a render request from JSON, checks its limits and builds its cache key. read_render
 * accepts the object or the array form, gathers both into the same six slots and lets from_values
 * convert them, so type errors read alike. It checks only shape and type; the limits wait for
 * validate_render_request, which the worker calls before it uses the request.
 */
#include "src/native_reader/request/render_request.h"

#include <cmath>
#include <limits>
#include <stdexcept>

#include "src/lib/quoted_value.h"
#include "src/native_reader/reader_codes.h"

namespace zarvo::native_reader {

namespace {

using nlohmann::json;

// A key's position here is its slot in `values`, and from_values reads the slots by number, so a
// reordering must be made in both places; it would also change the array form.
const char* const kKeys[6] = {"token", "requestId", "page", "width", "height", "crop"};

std::string text_field(const json& v, const char* key) {
  if (!v.is_string()) throw std::invalid_argument(std::string("invalid type for `") + key + "`: expected a string");
  return v.get<std::string>();
}

std::uint32_t u32_field(const json& v, const char* key) {
  const std::string name = std::string("`") + key + "`";
  if (!v.is_number_integer()) throw std::invalid_argument("invalid type for " + name + ": expected a u32");
  if (!v.is_number_unsigned() && v.get<std::int64_t>() < 0) {
    throw std::invalid_argument("invalid value for " + name + ": expected a u32, not a negative number");
  }
  // A non-negative integer can be stored as signed or unsigned, so both are widened to 64 bits
  // before the upper bound is tested; 4294967296 is refused instead of wrapping to 0.
  const std::uint64_t n =
      v.is_number_unsigned() ? v.get<std::uint64_t>() : static_cast<std::uint64_t>(v.get<std::int64_t>());
  if (n > std::numeric_limits<std::uint32_t>::max()) {
    throw std::invalid_argument("invalid value for " + name + ": expected a u32");
  }
  return static_cast<std::uint32_t>(n);
}

std::array<double, 4> crop_field(const json& v) {
  if (!v.is_array()) throw std::invalid_argument("invalid type for `crop`: expected an array of 4 numbers");
  if (v.size() != 4) throw std::invalid_argument("invalid length for `crop`: expected an array of 4 numbers");
  std::array<double, 4> crop{};
  for (std::size_t i = 0; i < 4; ++i) {
    if (!v[i].is_number()) throw std::invalid_argument("invalid type in `crop`: expected a number");
    crop[i] = v[i].get<double>();
  }
  return crop;
}

Render from_values(const json* values[6]) {
  Render r;
  r.token = text_field(*values[0], kKeys[0]);
  r.request_id = text_field(*values[1], kKeys[1]);
  r.page = u32_field(*values[2], kKeys[2]);
  r.width = u32_field(*values[3], kKeys[3]);
  r.height = u32_field(*values[4], kKeys[4]);
  r.crop = crop_field(*values[5]);
  return r;
}

// A crop value in billionths, rounded half away from zero and saturated into u64.
std::uint64_t billionths(double value) {
  double scaled = std::round(value * 1'000'000'000.0);
  if (!(scaled > 0)) return 0;  // negative values and NaN
  // This bound is 2^64, which a double holds exactly; converting a value this large to u64 would
  // be undefined. In range, 0.1234567891 scales to 123456789.1 and gives 123456789.
  if (scaled >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(scaled);
}

}  // namespace

Render read_render(const json& value) {
  // These pointers borrow from `value`; from_values copies what they point to before it returns.
  const json* values[6] = {};
  if (value.is_object()) {
    // The argument carrier keeps one value per key, so a repeated key cannot reach this point.
    for (auto it = value.begin(); it != value.end(); ++it) {
      bool known = false;
      for (int i = 0; i < 6; ++i) {
        if (it.key() == kKeys[i]) {
          values[i] = &it.value();
          known = true;
        }
      }
      if (!known) throw std::invalid_argument("unknown field " + quoted_name(it.key()));
    }
    for (int i = 0; i < 6; ++i) {
      // from_values dereferences every slot, so none may still be null after this loop.
      if (!values[i]) throw std::invalid_argument(std::string("missing field `") + kKeys[i] + "`");
    }
  } else if (value.is_array()) {
    if (value.size() != 6) throw std::invalid_argument("invalid length: expected an array of 6 values");
    for (int i = 0; i < 6; ++i) values[i] = &value[i];
  } else {
    throw std::invalid_argument("invalid type: expected a render request");
  }
  return from_values(values);
}

std::optional<std::string> validate_render_request(const Render& r) {
  const double x = r.crop[0], y = r.crop[1], w = r.crop[2], h = r.crop[3];
  // The area is multiplied in 64 bits and limits images well below 8192 x 8192: 8192 x 1953 passes
  // with 15998976 pixels, 8192 x 1954 does not. The crop may overshoot the page edge by a
  // millionth, which absorbs rounding in fractions such as x + w. Whether the page exists is
  // checked later, against the session's page count.
  const bool ok = r.token.size() <= 80 &&                                   //
                  !r.request_id.empty() && r.request_id.size() <= 80 &&     //
                  r.page != 0 && r.width != 0 &&                            //
                  std::isfinite(x) && std::isfinite(y) && std::isfinite(w) && std::isfinite(h) &&
                  r.width <= 8192 &&                                        //
                  r.height >= 1 && r.height <= 8192 &&                      //
                  std::uint64_t{r.width} * std::uint64_t{r.height} <= 16'000'000 &&
                  y + h <= 1.000001 && x + w <= 1.000001 &&                 //
                  x >= 0 && y >= 0 &&                                       //
                  w > 0 && h > 0;
  if (ok) return std::nullopt;
  return std::string(kArguments);
}

// The request id is left out, so a repeat of the same image under a new id finds the cached one.
// The token comes first because RenderCache::remove_session matches on that prefix. Page 2 at 800
// x 600 with crop 0, 0, 0.5, 1 gives token:2:800:600:[0, 0, 500000000, 1000000000].
std::string render_cache_key(const Render& r, const ImageOutput& output) {
  std::string key = r.token;
  key += ':' + std::to_string(r.page) + ':' + std::to_string(r.width) + ':' + std::to_string(r.height) + ":[";
  for (int i = 0; i < 4; ++i) {
    if (i) key += ", ";
    key += std::to_string(billionths(r.crop[i]));
  }
  key += ']';
  if (output.format == ImageOutput::Format::Jpeg) key += ":jpeg" + std::to_string(output.quality);
  return key;
}

}  // namespace zarvo::native_reader
