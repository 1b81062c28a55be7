/*
 * Replaces a file so that a crash leaves either its complete old or complete new content.
 * create_dirs_durably creates missing ancestors top-down, syncing each new folder's parent.
 * write_file_atomic then writes, syncs and closes a sibling temporary file, renames it over the
 * target and syncs the folder; a failure before the rename removes the temporary file.
 */
#include "file_system/write_file_atomic.h"

#include <unistd.h>
#include <vector>

#include "file_system/clock.h"

namespace file_system {

std::filesystem::path temp_sibling_path(const std::filesystem::path& target) {
  std::string name = target.filename().string();
  name += temp_marker;
  name += std::to_string(::getpid());
  name += '-';
  name += std::to_string(system_time_ns());
  return target.parent_path() / name;
}

IoResult<void> create_dirs_durably(FileSystem& file_system, const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> missing;
  // Walks up from the deepest folder to the first one that exists: for "/x/y" with only "/"
  // present, missing becomes ["/x/y", "/x"].
  for (std::filesystem::path up = folder; !up.empty(); up = up.parent_path()) {
    if (file_system.exists(up)) break;
    missing.push_back(up);
    // A root is its own parent, so this stops the walk there.
    if (up == up.parent_path()) break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    IoResult<void> created = file_system.create_dir(*it);
    // Another writer may create the same folder between our look and our call.
    if (!created.ok() && created.error().kind != IoErrorKind::AlreadyExists) return created;
    // Only a folder this call created gets its parent synced.
    if (created.ok() && it->has_parent_path()) {
      TRY(file_system.sync_dir(it->parent_path()));
    }
  }
  return {};
}

IoResult<void> write_file_atomic(FileSystem& file_system, const std::filesystem::path& target, std::string_view bytes) {
  // "/" has a parent path but an empty relative path; "relative.json" has no parent.
  if (!target.has_parent_path() || target.relative_path().empty()) return IoError::other("no parent dir");
  std::filesystem::path folder = target.parent_path();
  TRY(create_dirs_durably(file_system, folder));

  std::filesystem::path temp = temp_sibling_path(target);
  auto fail = [&](IoError error) -> IoResult<void> {
    (void)file_system.remove_file(temp);
    return error;
  };

  auto created = file_system.create_file(temp);
  if (!created.ok()) return fail(created.error());
  std::unique_ptr<WritableFile> file = std::move(created).value();
  if (IoResult<void> written = file->append(bytes); !written.ok()) return fail(written.error());
  if (IoResult<void> synced = file->sync(); !synced.ok()) return fail(synced.error());
  if (IoResult<void> closed = file->close(); !closed.ok()) return fail(closed.error());
  file.reset();
  if (IoResult<void> renamed = file_system.rename(temp, target); !renamed.ok()) return fail(renamed.error());
  // Without this the rename itself may not survive a power loss, and the old content returns.
  return file_system.sync_dir(folder);
}

IoResult<void> write_file_atomic(const std::filesystem::path& target, std::string_view bytes) {
  return write_file_atomic(real_file_system(), target, bytes);
}

}  // namespace file_system
