#pragma once
// How the tray store's own copy of a stored file or thumbnail compares with what a backup holds.
// The import's staging, its commit and the missing-file check share these looks at the disk; a
// final symbolic link is never followed.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "file_system/file_system.h"

namespace backup_archive {

// The folder, the first two characters of the file name, the file name.
std::filesystem::path backup_asset_path(const std::filesystem::path& assets_dir, std::string_view file_name);

// The file name of an id's thumbnail: the id and ".thumb.webp".
std::string thumb_file_name(std::string_view id);

enum class LocalAssetState : std::uint8_t { ok = 0, missing = 1, corrupt = 2 };
enum class ThumbLocalState : std::uint8_t { same = 0, missing = 1, bad = 2, differs = 3 };

std::string_view local_asset_state_name(LocalAssetState state);
std::string_view thumb_local_state_name(ThumbLocalState state);

// "ok" when `path` is a non-empty regular file whose SHA-256 begins with `id`; "missing" when
// nothing is there; "corrupt" for anything else (a folder, a link, an empty or unreadable file,
// other content).
LocalAssetState local_asset_state(file_system::FileSystem& fs, const std::filesystem::path& path, std::string_view id);

struct ThumbProbe {
  enum class Kind : std::uint8_t { missing, bad, valid };
  Kind kind = Kind::missing;
  std::optional<std::string> sha256;  // lower-case hex, when the file could be read
  // The path itself is a folder, a symbolic link or another non-regular file (bad, without digest).
  bool not_a_file = false;
};

// A thumbnail file: missing; bad (a folder, a link, unreadable, over 4 MiB or not a WebP), with its
// SHA-256 when it could be read; or valid with its SHA-256.
ThumbProbe local_thumb_state(file_system::FileSystem& fs, const std::filesystem::path& path);

// The lower-case hex SHA-256 of a file read in 1 MiB blocks, and its length.
struct FileDigest {
  std::string sha256;
  std::uint64_t bytes = 0;
};
file_system::IoResult<FileDigest> sha256_of_file(file_system::FileSystem& fs, const std::filesystem::path& path);

// The file's first bytes: all of them when it holds at most `cap` bytes, else more than `cap`.
file_system::IoResult<std::string> read_capped(file_system::FileSystem& fs, const std::filesystem::path& path,
                                               std::uint64_t cap);

}  // namespace backup_archive
