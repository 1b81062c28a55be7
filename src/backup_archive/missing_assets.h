#pragma once
// Which stored files named by a plain JSON backup the tray store lacks or holds damaged.

#include <filesystem>
#include <string>
#include <vector>

#include "file_system/file_system.h"

namespace backup_archive {

// The names that are not asset names, or whose file in the store is not present and sound, each
// once, in the order of their first occurrence. Each name is looked at (and hashed) once.
std::vector<std::string> missing_asset_names(file_system::FileSystem& fs, const std::filesystem::path& assets_dir,
                                             const std::vector<std::string>& names);

}  // namespace backup_archive
