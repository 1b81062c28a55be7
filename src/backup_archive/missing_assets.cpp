/*
 * Checks each distinct name once. A name passes only when it parses as an asset name and its
 * stored file is a sound copy whose digest starts with the name's first 32 characters.
 */
#include "backup_archive/missing_assets.h"

#include <set>

#include "backup_archive/local_copies.h"
#include "tray_assets/asset_names.h"

namespace backup_archive {

std::vector<std::string> missing_asset_names(file_system::FileSystem& fs, const std::filesystem::path& assets_dir,
                                             const std::vector<std::string>& names) {
  std::vector<std::string> failing;
  std::set<std::string_view> seen;
  for (const std::string& name : names) {
    // A repeated name is skipped, so it is hashed and reported at most once.
    if (!seen.insert(name).second) continue;
    // `&&` stops at a bad name, so it is never turned into a path.
    bool sound = tray_assets::parse_asset_name(name) &&
                 local_asset_state(fs, backup_asset_path(assets_dir, name), std::string_view(name).substr(0, 32)) ==
                     LocalAssetState::ok;
    if (!sound) failing.push_back(name);
  }
  return failing;
}

}  // namespace backup_archive
