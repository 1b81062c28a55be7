#pragma once
// The one error type of the backup archive's writer, reader and manifest check, and its rendering
// into the texts the page receives ("invalid:crc", "limit:entries", "newer-version", ...).

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace backup_archive {

struct ArchiveError {
  enum class Kind { Invalid, NewerVersion, Limit, Changed, Io };
  Kind kind = Kind::Invalid;
  // The code of Invalid, the limit's name of Limit, the stage of Changed, or the whole text of Io.
  std::string detail;

  static ArchiveError invalid(std::string_view code) { return {Kind::Invalid, std::string(code)}; }
  static ArchiveError newer_version() { return {Kind::NewerVersion, {}}; }
  static ArchiveError limit(std::string_view name) { return {Kind::Limit, std::string(name)}; }
  static ArchiveError changed(std::string_view stage) { return {Kind::Changed, std::string(stage)}; }
  static ArchiveError io(std::string text) { return {Kind::Io, std::move(text)}; }

  bool operator==(const ArchiveError&) const = default;
};

// "invalid:<code>", "newer-version", "limit:<name>", "changed:<stage>" or the Io text itself.
std::string render_archive_error(const ArchiveError& error);

// Success, or the first ArchiveError met.
using ArchiveStatus = std::optional<ArchiveError>;

// A value or an ArchiveError.
template <typename T>
class [[nodiscard]] ArchiveResult {
 public:
  ArchiveResult(T value) : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit
  ArchiveResult(ArchiveError error) : state_(std::in_place_index<1>, std::move(error)) {}  // NOLINT

  bool ok() const { return state_.index() == 0; }
  T& value() & { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  const T& value() const& { return std::get<0>(state_); }
  const ArchiveError& error() const { return std::get<1>(state_); }

 private:
  std::variant<T, ArchiveError> state_;
};

}  // namespace backup_archive

// ARCHIVE_TRY(status): leaves the enclosing function with the error of an ArchiveStatus.
#define ARCHIVE_TRY(expr)                          \
  do {                                             \
    ::backup_archive::ArchiveStatus status_ = (expr); \
    if (status_) return *status_;                  \
  } while (0)
