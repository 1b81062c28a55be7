#pragma once
// Which entries an archive holds, in which order and under which names, and how large the
// archive is: the writer and the reader build the same plan from the same manifest.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "backup_archive/archive_error.h"
#include "backup_archive/manifest.h"

namespace backup_archive {

inline constexpr std::string_view kManifestEntryName = "manifest.json";
inline constexpr std::string_view kDataEntryName = "ombrelute-backup.json";
// One below the ZIP64 marker 0xFFFF.
inline constexpr std::uint64_t kMaxEntries = 65'534;
// One below the ZIP64 marker 0xFFFFFFFF.
inline constexpr std::uint64_t kMaxArchiveBytes = 4'294'967'294;
inline constexpr std::uint64_t kMaxManifestBytes = 16'777'216;
inline constexpr std::size_t kMaxEntryNameBytes = 64;
// Local header, central record and end record sizes without names.
inline constexpr std::uint64_t kLocalHeaderBytes = 30;
inline constexpr std::uint64_t kCentralHeaderBytes = 46;
inline constexpr std::uint64_t kEndRecordBytes = 22;

enum class EntryKind : std::uint8_t { manifest = 0, data = 1, asset = 2, thumbnail = 3 };

struct PlannedEntry {
  std::string entry_name;
  // The file name in the tray assets folder; the entry name again for the manifest and data.
  std::string source_name;
  // Empty for the manifest entry.
  std::string sha256;
  std::uint64_t size = 0;
  std::uint64_t asset_index = 0;
  EntryKind kind = EntryKind::manifest;
};

using EntryPlan = std::vector<PlannedEntry>;

// The plan of a manifest that passed `validate_manifest`, whose JSON text is `manifest_bytes` long.
EntryPlan build_entry_plan(const Manifest& manifest, std::uint64_t manifest_bytes);

// 22 + the sum over all entries of (76 + 2 × name length + size); Limit "entries" beyond 65,534
// entries, Limit "archive-size" on overflow or beyond 4,294,967,294 bytes.
ArchiveResult<std::uint64_t> archive_size(const EntryPlan& plan);

// "assets/<first two characters>/<file name>": where a stored file lies inside the archive (and,
// below "assets/", inside the tray assets folder).
std::string asset_entry_name(std::string_view file_name);

// The entry name rules: 1 to 64 bytes of a-z, 0-9, ".", "/" and "-"; no leading or trailing
// "/", no "//", no component "." or "..".
bool is_valid_entry_name(std::string_view name);

}  // namespace backup_archive
