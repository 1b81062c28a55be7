#pragma once
// Errors as values. A Result<T> holds either a value or an error text; the error texts are the
// exact strings the callers (and finally the page) see, so nothing here rewrites them.

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace shell {

// The error side of a Result: a plain text, kept apart from T so Result<std::string> is unambiguous.
struct Error {
  std::string message;
};

inline Error make_error(std::string message) { return Error{std::move(message)}; }

template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit by design
  Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}  // NOLINT

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T value_or(T fallback) const { return ok() ? std::get<0>(state_) : std::move(fallback); }

  const std::string& error() const { return std::get<1>(state_).message; }
  Error take_error() && { return std::get<1>(std::move(state_)); }

 private:
  std::variant<T, Error> state_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error)) {}  // NOLINT: implicit by design

  bool ok() const { return !error_.has_value(); }
  explicit operator bool() const { return ok(); }
  const std::string& error() const { return error_->message; }
  Error take_error() && { return std::move(*error_); }

 private:
  std::optional<Error> error_;
};

}  // namespace shell

// TRY(expr): evaluates a Result; on error returns the error from the enclosing function,
// otherwise yields the value (for Result<void>, use TRY_VOID).
#define SHELL_CONCAT_INNER(a, b) a##b
#define SHELL_CONCAT(a, b) SHELL_CONCAT_INNER(a, b)
#define TRY(expr)                                              \
  __extension__({                                              \
    auto SHELL_CONCAT(try_result_, __LINE__) = (expr);         \
    if (!SHELL_CONCAT(try_result_, __LINE__).ok())             \
      return std::move(SHELL_CONCAT(try_result_, __LINE__)).take_error(); \
    std::move(SHELL_CONCAT(try_result_, __LINE__)).value();    \
  })
#define TRY_VOID(expr)                                         \
  do {                                                         \
    auto try_void_result_ = (expr);                            \
    if (!try_void_result_.ok()) return std::move(try_void_result_).take_error(); \
  } while (0)
