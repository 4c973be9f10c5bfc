// The answer of a conversion step: a value, or one message text for the page.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace zarvo {

struct Message {
  std::string text;
};

template <typename T>
class Outcome {
 public:
  Outcome(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Outcome(Message message) : v_(std::in_place_index<1>, std::move(message)) {}

  bool ok() const { return v_.index() == 0; }
  T& value() { return std::get<0>(v_); }
  const T& value() const { return std::get<0>(v_); }
  const std::string& message() const { return std::get<1>(v_).text; }

 private:
  std::variant<T, Message> v_;
};

// Success without a value, or a message.
using Status = Outcome<std::monostate>;
inline Status success() { return Status(std::monostate{}); }

}  // namespace zarvo
