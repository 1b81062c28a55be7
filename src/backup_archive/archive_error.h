#pragma once
// The one error type of the backup archive's writer, reader and manifest check, and its rendering
// into the texts the page receives ("invalid:crc", "limit:entries", "newer-version", ...).

#include <string>
#include <string_view>
#include <utility>

#include "base/result.h"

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

// A value (nothing for ArchiveResult<void>) or the first ArchiveError met.
template <typename T>
using ArchiveResult = base::Result<T, ArchiveError>;

}  // namespace backup_archive
