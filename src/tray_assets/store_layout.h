#pragma once
// What every reader and writer of the tray store shares beyond the names: the free-space query.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "file_system/file_system.h"

namespace tray_assets {

inline constexpr std::string_view kDirUnavailable = "tray assets dir unavailable";

struct FreeSpace {
  bool known = false;
  std::uint64_t bytes = 0;
};

// Bytes free for this user on the folder's volume; unknown (callers then go on as if there were
// room) when the system cannot tell.
FreeSpace query_free_space(file_system::FileSystem& file_system, const std::filesystem::path& folder);
FreeSpace query_free_space(const std::filesystem::path& folder);

}  // namespace tray_assets
