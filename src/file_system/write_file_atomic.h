#pragma once
// Whole-file replacement that a crash cannot tear: a reader, or the next start after a power
// loss, sees either the complete old content or the complete new content of the target.

#include <filesystem>
#include <string>
#include <string_view>

#include "file_system/file_system.h"

namespace file_system {

// The marker in the name of every temporary file of an unfinished replacement.
inline constexpr std::string_view temp_marker = ".tmp-";

// "<target file name>.tmp-<process id>-<nanoseconds since the Unix epoch>", beside the target.
std::filesystem::path temp_sibling_path(const std::filesystem::path& target);

// Replaces `target` (an absolute path) with `bytes`: creates the missing parent folders, writes
// a temporary sibling, syncs it, renames it over the target and syncs the folder. On failure the
// temporary file is removed and the first error is returned. A target without a parent folder
// fails with an Other error "no parent dir" and touches nothing. Callers serialise writes of one
// target.
IoResult<void> write_file_atomic(FileSystem& file_system, const std::filesystem::path& target, std::string_view bytes);
IoResult<void> write_file_atomic(const std::filesystem::path& target, std::string_view bytes);

// Creates `folder` and every missing ancestor. Each created folder is made durable in its
// parent, so files later synced inside it survive a power loss.
IoResult<void> create_dirs_durably(FileSystem& file_system, const std::filesystem::path& folder);

}  // namespace file_system
