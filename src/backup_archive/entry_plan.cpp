/*
 * Derives the ordered entry list of an archive from a manifest, computes the archive's exact byte
 * size from that list, and checks entry names. `build_entry_plan` fixes the order: manifest, data,
 * then each asset followed by its thumbnail if it has one. `archive_size` adds the header and name
 * overhead of every entry to the sizes recorded in the plan, and refuses plans too large for the
 * non-ZIP64 fields. `asset_entry_name` produces the folder-sharded names that
 * `is_valid_entry_name` is meant to accept.
 */
#include "backup_archive/entry_plan.h"

#include "tray_assets/asset_names.h"

namespace backup_archive {

std::string asset_entry_name(std::string_view file_name) {
  std::string name = "assets/";
  // `substr` takes fewer characters from a shorter name, so a one-character name "x" gives
  // "assets/x/x".
  name.append(file_name.substr(0, 2));
  name.push_back('/');
  name.append(file_name);
  return name;
}

EntryPlan build_entry_plan(const Manifest& manifest, std::uint64_t manifest_bytes) {
  EntryPlan plan;
  // Manifest, data, and at most two entries per asset.
  plan.reserve(2 + manifest.assets.size() * 2);
  plan.push_back({std::string(kManifestEntryName), std::string(kManifestEntryName), {}, manifest_bytes, 0,
                  EntryKind::manifest});
  plan.push_back({std::string(kDataEntryName), std::string(kDataEntryName), manifest.data.sha256,
                  manifest.data.bytes, 0, EntryKind::data});
  for (std::uint64_t index = 0; index < manifest.assets.size(); ++index) {
    const AssetEntry& asset = manifest.assets[index];
    // `asset_index` is the position in `manifest.assets`, so an asset and its thumbnail carry the
    // same index.
    plan.push_back({asset_entry_name(asset.name), asset.name, asset.sha256, asset.bytes, index, EntryKind::asset});
    if (asset.thumb) {
      // The thumbnail's name is built from the first 32 characters of the asset name. Its folder
      // then comes from the thumbnail name's own first two characters.
      std::string thumb = tray_assets::thumbnail_name(std::string_view(asset.name).substr(0, 32));
      plan.push_back({asset_entry_name(thumb), thumb, asset.thumb->sha256, asset.thumb->bytes, index,
                      EntryKind::thumbnail});
    }
  }
  return plan;
}

ArchiveResult<std::uint64_t> archive_size(const EntryPlan& plan) {
  if (plan.size() > kMaxEntries) return ArchiveError::limit("entries");
  std::uint64_t total = kEndRecordBytes;
  for (const PlannedEntry& entry : plan) {
    // The name is counted twice, once in the local header and once in the central record. For
    // example, "manifest.json" (13 bytes) with 300 bytes of content costs 30 + 46 + 26 + 300 =
    // 402.
    std::uint64_t records = kLocalHeaderBytes + kCentralHeaderBytes + 2 * std::uint64_t{entry.entry_name.size()};
    // Each addition is checked for wrap-around, and the bound is checked after every entry, so the
    // loop stops at the first entry that pushes the total past the limit.
    if (__builtin_add_overflow(total, records, &total) || __builtin_add_overflow(total, entry.size, &total) ||
        total > kMaxArchiveBytes)
      return ArchiveError::limit("archive-size");
  }
  return total;
}

bool is_valid_entry_name(std::string_view name) {
  // Bytes are compared as `char`, so upper case, a backslash, a space, a NUL or any non-ASCII byte
  // fails.
  if (name.empty() || name.size() > kMaxEntryNameBytes) return false;
  for (char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '/' || c == '-')) return false;
  // Splitting at every "/" also catches a leading or trailing "/" and "//" as empty components.
  std::size_t start = 0;
  for (;;) {
    std::size_t slash = name.find('/', start);
    std::string_view component = name.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    // Only whole components are compared, so "a..b" and ".hidden" pass while "a/./b" fails.
    if (component.empty() || component == "." || component == "..") return false;
    // Only the last component has no slash after it, so reaching here means every component
    // passed.
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

}  // namespace backup_archive
