#pragma once
// Errors as values, for every module. A Result<T, E> holds either a value or an error; the
// default error is a plain text (Error), and modules with errors of their own kinds (a failed
// file-system step, a refused archive) name them as E. The error texts are the exact strings the
// callers (and finally the page) see, so nothing here rewrites them.

#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace base {

// The plain error: a text, kept apart from T so Result<std::string> is unambiguous.
struct Error {
  std::string message;
};

inline Error make_error(std::string message) { return Error{std::move(message)}; }

template <typename T, typename E = Error>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit by design
  Result(E error) : state_(std::in_place_index<1>, std::move(error)) {}  // NOLINT

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T value_or(T fallback) const { return ok() ? std::get<0>(state_) : std::move(fallback); }

  // The error; for a plain Error, its text.
  decltype(auto) error() const {
    if constexpr (std::is_same_v<E, Error>) return (std::get<1>(state_).message);
    else return (std::get<1>(state_));
  }
  E take_error() && { return std::get<1>(std::move(state_)); }

 private:
  std::variant<T, E> state_;
};

template <typename E>
class [[nodiscard]] Result<void, E> {
 public:
  Result() = default;
  Result(E error) : error_(std::move(error)) {}  // NOLINT: implicit by design

  bool ok() const { return !error_.has_value(); }
  explicit operator bool() const { return ok(); }
  // Nothing to yield; lets TRY take a Result<void> like any other.
  void value() const {}

  decltype(auto) error() const {
    if constexpr (std::is_same_v<E, Error>) return (error_->message);
    else return (*error_);
  }
  E take_error() && { return std::move(*error_); }

 private:
  std::optional<E> error_;
};

}  // namespace base

// TRY(expr): evaluates a Result; on error returns its error from the enclosing function (whose
// result must be constructible from it), otherwise yields the value (nothing for Result<void>).
#define BASE_CONCAT_INNER(a, b) a##b
#define BASE_CONCAT(a, b) BASE_CONCAT_INNER(a, b)
#define TRY(expr)                                                        \
  __extension__({                                                        \
    auto BASE_CONCAT(try_result_, __LINE__) = (expr);                    \
    if (!BASE_CONCAT(try_result_, __LINE__).ok())                        \
      return std::move(BASE_CONCAT(try_result_, __LINE__)).take_error(); \
    std::move(BASE_CONCAT(try_result_, __LINE__)).value();               \
  })
