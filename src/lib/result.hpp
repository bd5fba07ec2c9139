#pragma once
// Errors cross the platform seam as values: a result holds a value or an error text.
#include <string>
#include <utility>
#include <variant>

namespace kestro {

struct Error {
    std::string message;
};

template <class T>
class [[nodiscard]] Result {
  public:
    Result(T value) : state_(std::move(value)) {}
    Result(Error error) : state_(std::move(error)) {}

    bool ok() const { return std::holds_alternative<T>(state_); }
    explicit operator bool() const { return ok(); }
    const T& value() const { return std::get<T>(state_); }
    T& value() { return std::get<T>(state_); }
    const std::string& error() const { return std::get<Error>(state_).message; }

  private:
    std::variant<T, Error> state_;
};

struct Ok {};
using Status = Result<Ok>;

inline Status ok() {
    return Ok{};
}
inline Error fail(std::string message) {
    return Error{std::move(message)};
}

}  // namespace kestro
