#pragma once
// The manifest at the head of every backup archive ("manifest.json"), its two sub-records, the
// element of the export request, the checks every manifest passes before it is used, and the
// manifest's reading from and writing to JSON.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backup_archive/archive_error.h"
#include "shell/json.h"
#include "base/result.h"

namespace backup_archive {

inline constexpr std::string_view kManifestFormat = "ombrelute-backup";
inline constexpr std::string_view kManifestKind = "full-backup";
inline constexpr std::uint64_t kManifestFormatVersion = 1;
inline constexpr std::uint64_t kMaxPayloadBytes = 67'108'864;
inline constexpr std::uint64_t kMaxAssetBytes = 209'715'200;
inline constexpr std::uint64_t kMaxThumbBytes = 4'194'304;
inline constexpr std::uint64_t kMaxAppVersionBytes = 64;

// The size and digest of one piece of content.
struct FileSum {
  std::uint64_t bytes = 0;
  std::string sha256;

  bool operator==(const FileSum&) const = default;
};

// One stored tray file in the archive.
struct AssetEntry {
  std::string name;
  std::uint64_t bytes = 0;
  std::string sha256;
  std::optional<FileSum> thumb;

  bool operator==(const AssetEntry&) const = default;
};

struct Manifest {
  std::string format{kManifestFormat};
  std::uint64_t format_version = kManifestFormatVersion;
  std::string kind{kManifestKind};
  std::uint64_t created_at = 0;
  std::string app_version;
  FileSum data;
  std::vector<AssetEntry> assets;

  // Field for field, as the export's read-back check compares what it wrote with what it read.
  bool operator==(const Manifest&) const = default;
};

// One element of the export request's "assets".
struct ExportAsset {
  std::string name;
  bool thumb = false;

  bool operator==(const ExportAsset&) const = default;
};

// The checks of every manifest, in order; the first failure is returned.
ArchiveResult<void> validate_manifest(const Manifest& manifest);

// The compact JSON text of the manifest, keys in their defined order.
std::string manifest_text(const Manifest& manifest);

// Reads the manifest entry's bytes as the archive reader does: JSON (a refused text or a value
// that is not an object is "manifest-json"), then "format", then "formatVersion", then the whole
// record ("manifest-fields"), then `validate_manifest`.
ArchiveResult<Manifest> manifest_from_text(std::string_view text);

// Reads one record of the export request; extra keys are ignored, both keys are required. The
// error is the reader's description ("missing field `thumb`").
base::Result<ExportAsset> read_export_asset(const shell::Json& value);

shell::Json to_json(const FileSum& sum);

}  // namespace backup_archive
