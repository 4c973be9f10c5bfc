// A value or one error text: what every native reader step answers.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace zarvo::native_reader {

struct ReaderError {
  std::string text;
};

template <typename T>
class ReaderResult {
 public:
  ReaderResult(T value) : v_(std::move(value)) {}
  ReaderResult(ReaderError error) : v_(std::move(error)) {}

  bool ok() const { return v_.index() == 0; }
  T& value() { return std::get<0>(v_); }
  const T& value() const { return std::get<0>(v_); }
  const std::string& error() const { return std::get<1>(v_).text; }

 private:
  std::variant<T, ReaderError> v_;
};

inline ReaderError reader_error(std::string text) { return ReaderError{std::move(text)}; }

}  // namespace zarvo::native_reader
