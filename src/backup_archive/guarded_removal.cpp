/*
 * Deletes a folder tree through the FileSystem interface, using an explicit stack of folders
 * instead of recursion. An entry that vanishes while it works counts as already removed, whether
 * it is the root, a child, or the target of a removal.
 */
#include "backup_archive/guarded_removal.h"

#include <vector>

namespace backup_archive {

using file_system::FileType;
using file_system::IoError;
using file_system::IoErrorKind;

file_system::IoResult<void> remove_dir_guarded(file_system::FileSystem& fs, const std::filesystem::path& folder) {
  auto info = fs.metadata(folder);
  if (!info.ok()) {
    if (info.error().kind == IoErrorKind::NotFound) return {};
    return info.error();
  }
  if (info.value().type == FileType::symlink) return IoError::other("link");
  if (info.value().type != FileType::directory) return IoError::other("not-dir");

  // Folders still to empty; the last one is worked on. A folder is listed again after its
  // subfolders are gone, and removed once it holds no subfolder.
  std::vector<std::filesystem::path> pending{folder};
  // Example: folder A holds file f and folder B, and B holds file g. The first pass over A removes
  // f and pushes B. The pass over B removes g, removes B and pops it. A is then listed again,
  // found empty, and removed.
  while (!pending.empty()) {
    std::filesystem::path current = pending.back();
    auto names = TRY(fs.list_dir(current));
    bool descended = false;
    for (const std::string& name : names) {
      std::filesystem::path child = current / name;
      auto child_info = fs.metadata(child);
      if (!child_info.ok()) {
        if (child_info.error().kind == IoErrorKind::NotFound) continue;
        return child_info.error();
      }
      // metadata reports a link as symlink, which the root check above relies on, so a link here
      // is not a directory and goes to remove_file instead of being entered.
      if (child_info.value().type == FileType::directory) {
        pending.push_back(child);
        descended = true;
      } else if (auto removed = fs.remove_file(child); !removed.ok() && removed.error().kind != IoErrorKind::NotFound) {
        return removed.error();
      }
    }
    if (descended) continue;
    if (auto removed = fs.remove_dir(current); !removed.ok() && removed.error().kind != IoErrorKind::NotFound)
      return removed.error();
    pending.pop_back();
  }
  return {};
}

}  // namespace backup_archive
