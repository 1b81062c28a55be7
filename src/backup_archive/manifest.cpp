/*
 * Reads, checks and writes the backup manifest. `manifest_from_text` parses the JSON and checks
 * "format" and then "formatVersion" itself, so a foreign or newer file gets its own error before
 * the strict reading. `read_manifest` then reads the record and refuses unknown keys at every
 * level. `validate_manifest` then applies the size, digest, name and count rules. `manifest_text`
 * writes the same fields in a fixed order, with an absent thumbnail written as null, so its output
 * reads back to an equal `Manifest`. `read_export_asset` is looser: it ignores extra keys.
 */
#include "backup_archive/manifest.h"

#include <unordered_set>

#include "backup_archive/checksums.h"
#include "tray_assets/asset_names.h"

namespace backup_archive {
namespace {

using shell::Json;
using base::Result;

// Refuses every key of `object` that is not in `known`.
Result<void> refuse_unknown_keys(const Json& object, std::initializer_list<std::string_view> known) {
  // The error names the first unknown key in the object's iteration order; an object whose keys
  // are all known, or an empty one, passes.
  for (const auto& [key, value] : object.items()) {
    bool found = false;
    // Once a match is found, `||` skips the remaining comparisons, and `found` stays true.
    for (std::string_view name : known) found = found || key == name;
    if (!found) return base::make_error("unknown field `" + key + "`");
  }
  return {};
}

// Unknown keys are refused before either field is read, so {"x":0} reports `x` rather than a
// missing "bytes".
Result<FileSum> read_file_sum(const Json& value) {
  if (!value.is_object()) return base::make_error(shell::describe_unexpected(value, "struct FileSum"));
  TRY(refuse_unknown_keys(value, {"bytes", "sha256"}));
  FileSum sum;
  sum.bytes = TRY(shell::read_field(value, "bytes", shell::read_u64));
  sum.sha256 = TRY(shell::read_field(value, "sha256", shell::read_string));
  return sum;
}

Result<AssetEntry> read_asset_entry(const Json& value) {
  if (!value.is_object()) return base::make_error(shell::describe_unexpected(value, "struct AssetEntry"));
  TRY(refuse_unknown_keys(value, {"name", "bytes", "sha256", "thumb"}));
  AssetEntry entry;
  entry.name = TRY(shell::read_field(value, "name", shell::read_string));
  entry.bytes = TRY(shell::read_field(value, "bytes", shell::read_u64));
  entry.sha256 = TRY(shell::read_field(value, "sha256", shell::read_string));
  // An absent "thumb" and a null one both leave `thumb` empty, so a manifest without the key reads
  // equal to one written with null.
  auto thumb = value.find("thumb");
  if (thumb != value.end() && !thumb->is_null()) entry.thumb = TRY(read_file_sum(*thumb));
  return entry;
}

// The caller has already checked that `value` is an object; this function does not check it again
// before calling `items()`.
Result<Manifest> read_manifest(const Json& value) {
  TRY(refuse_unknown_keys(value, {"format", "formatVersion", "kind", "createdAt", "appVersion", "data", "assets"}));
  Manifest manifest;
  manifest.format = TRY(shell::read_field(value, "format", shell::read_string));
  manifest.format_version = TRY(shell::read_field(value, "formatVersion", shell::read_u64));
  manifest.kind = TRY(shell::read_field(value, "kind", shell::read_string));
  manifest.created_at = TRY(shell::read_field(value, "createdAt", shell::read_u64));
  manifest.app_version = TRY(shell::read_field(value, "appVersion", shell::read_string));
  manifest.data = TRY(shell::read_field(value, "data", read_file_sum));
  // Any error from this function becomes "manifest-fields" in `manifest_from_text`, so these
  // distinct messages do not reach the archive error.
  auto assets = value.find("assets");
  if (assets == value.end()) return base::make_error("missing field `assets`");
  if (!assets->is_array()) return base::make_error(shell::describe_unexpected(*assets, "a sequence"));
  manifest.assets.reserve(assets->size());
  // The first entry that fails to read stops the loop, and its error is returned.
  for (const Json& item : *assets) manifest.assets.push_back(TRY(read_asset_entry(item)));
  return manifest;
}

}  // namespace

// The order decides which error wins. For example, format "zip" with version 9 gives
// "manifest-format", not "newer-version".
ArchiveResult<void> validate_manifest(const Manifest& manifest) {
  if (manifest.format != kManifestFormat) return ArchiveError::invalid("manifest-format");
  // This comes before the kind and digest checks, so a newer backup with a changed kind or digest
  // form still reports "newer-version".
  if (manifest.format_version > kManifestFormatVersion) return ArchiveError::newer_version();
  if (manifest.format_version == 0) return ArchiveError::invalid("manifest-version");
  if (manifest.kind != kManifestKind) return ArchiveError::invalid("manifest-kind");
  if (manifest.app_version.size() > kMaxAppVersionBytes) return ArchiveError::invalid("manifest-app-version");
  // A zero-length data part is refused. Exactly 67,108,864 bytes passes, and one byte more is
  // "limit:data".
  if (manifest.data.bytes == 0) return ArchiveError::invalid("manifest-size");
  if (manifest.data.bytes > kMaxPayloadBytes) return ArchiveError::limit("data");
  if (!is_sha256_hex(manifest.data.sha256)) return ArchiveError::invalid("manifest-sha256");

  // Two entries beyond the assets, plus one per asset and one per thumbnail. For example, 65,532
  // assets without thumbnails give 65,534 and pass, and so do 32,766 with thumbnails (2 + 2 ×
  // 32,766).
  std::uint64_t entries = 2 + manifest.assets.size();
  for (const AssetEntry& asset : manifest.assets) entries += asset.thumb ? 1 : 0;
  if (entries > 65'534) return ArchiveError::limit("entries");

  // The views point into `manifest`'s own strings, which outlive both sets.
  std::unordered_set<std::string_view> names;
  std::unordered_set<std::string_view> thumb_ids;
  names.reserve(manifest.assets.size());
  for (const AssetEntry& asset : manifest.assets) {
    if (!tray_assets::parse_asset_name(asset.name)) return ArchiveError::invalid("manifest-name");
    // Duplicates are found by exact name, so names differing only in extension are distinct here.
    if (!names.insert(asset.name).second) return ArchiveError::invalid("manifest-duplicate");
    if (asset.bytes == 0) return ArchiveError::invalid("manifest-size");
    if (asset.bytes > kMaxAssetBytes) return ArchiveError::limit("asset");
    if (!is_sha256_hex(asset.sha256)) return ArchiveError::invalid("manifest-sha256");
    // The id is the name's first 32 characters and must equal the first 32 hex digits of the
    // content digest.
    std::string_view id = std::string_view(asset.name).substr(0, 32);
    if (id != std::string_view(asset.sha256).substr(0, 32)) return ArchiveError::invalid("manifest-id");
    if (asset.thumb) {
      if (asset.thumb->bytes == 0) return ArchiveError::invalid("manifest-size");
      if (asset.thumb->bytes > kMaxThumbBytes) return ArchiveError::limit("thumb");
      if (!is_sha256_hex(asset.thumb->sha256)) return ArchiveError::invalid("manifest-sha256");
      // Keyed by id, not name: two assets with the same id but different extensions may carry only
      // one thumbnail between them, since a thumbnail's file name is built from the id alone.
      if (!thumb_ids.insert(id).second) return ArchiveError::invalid("manifest-duplicate-thumb");
    }
  }
  return {};
}

Json to_json(const FileSum& sum) {
  Json json = Json::object();
  json["bytes"] = sum.bytes;
  json["sha256"] = sum.sha256;
  return json;
}

// The key order relies on `Json` keeping insertion order; the round-trip test checks the exact
// opening of the text.
std::string manifest_text(const Manifest& manifest) {
  Json json = Json::object();
  json["format"] = manifest.format;
  json["formatVersion"] = manifest.format_version;
  json["kind"] = manifest.kind;
  json["createdAt"] = manifest.created_at;
  json["appVersion"] = manifest.app_version;
  json["data"] = to_json(manifest.data);
  Json assets = Json::array();
  for (const AssetEntry& asset : manifest.assets) {
    Json entry = Json::object();
    entry["name"] = asset.name;
    entry["bytes"] = asset.bytes;
    entry["sha256"] = asset.sha256;
    // An explicit null is written rather than leaving the key out; the reader accepts both.
    entry["thumb"] = asset.thumb ? to_json(*asset.thumb) : Json(nullptr);
    assets.push_back(std::move(entry));
  }
  json["assets"] = std::move(assets);
  return shell::to_json_text(json);
}

ArchiveResult<Manifest> manifest_from_text(std::string_view text) {
  auto parsed = shell::parse_json(text);
  // A parse failure and a top-level value that is not an object give the same error.
  if (!parsed.ok() || !parsed.value().is_object()) return ArchiveError::invalid("manifest-json");
  const Json& object = parsed.value();
  // "format" is checked before anything else, so any JSON object without this exact string is
  // "manifest-format" rather than "manifest-fields".
  auto format = object.find("format");
  if (format == object.end() || !format->is_string() || format->get_ref<const std::string&>() != kManifestFormat)
    return ArchiveError::invalid("manifest-format");
  auto version = object.find("formatVersion");
  if (version == object.end()) return ArchiveError::invalid("manifest-version");
  // `read_u64` refuses a string such as "1" and a fraction such as 1.5; both become
  // "manifest-version".
  auto version_value = shell::read_u64(*version);
  if (!version_value.ok()) return ArchiveError::invalid("manifest-version");
  // This check happens before the full record is read, so a newer manifest that has fields this
  // reader does not know still reports "newer-version".
  if (version_value.value() > kManifestFormatVersion) return ArchiveError::newer_version();
  if (version_value.value() == 0) return ArchiveError::invalid("manifest-version");
  auto manifest = read_manifest(object);
  // The reader's detailed message is dropped; every field-level failure reports the same code.
  if (!manifest.ok()) return ArchiveError::invalid("manifest-fields");
  TRY(validate_manifest(manifest.value()));
  return std::move(manifest).value();
}

// Unlike the manifest readers, this one does not refuse unknown keys, so extra request fields pass
// through unread.
Result<ExportAsset> read_export_asset(const Json& value) {
  if (!value.is_object()) return base::make_error(shell::describe_unexpected(value, "struct ExportAsset"));
  ExportAsset asset;
  asset.name = TRY(shell::read_field(value, "name", shell::read_string));
  asset.thumb = TRY(shell::read_field(value, "thumb", shell::read_bool));
  return asset;
}

}  // namespace backup_archive
