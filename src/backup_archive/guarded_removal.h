#pragma once
// Removal of an import's staging folder (and of the whole staging root at start-up) that never
// leaves the folder: a link or anything that is not a folder is refused, and links met inside
// are removed as links, never followed.

#include <filesystem>

#include "file_system/file_system.h"

namespace backup_archive {

// An absent path counts as removed. A link fails with Other "link", a non-folder with Other
// "not-dir"; nothing is deleted then. Otherwise the folder and everything in it is removed
// (depth first, without recursion); the first failure stops the removal.
file_system::IoResult<void> remove_dir_guarded(file_system::FileSystem& fs, const std::filesystem::path& folder);

}  // namespace backup_archive
