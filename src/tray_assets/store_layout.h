#pragma once
// What every reader and writer of the tray store shares beyond the names: the store's folder as
// the running program knows it, and the free-space query.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"
#include "file_system/file_system.h"
#include "shell/app.h"

namespace tray_assets {

inline constexpr std::string_view kDirUnavailable = "tray assets dir unavailable";

// The folder of the store that set-up registered, or kDirUnavailable when there is no store or
// its folder could not be resolved.
base::Result<std::filesystem::path> tray_assets_dir(const shell::AppHandle& app);

struct FreeSpace {
  bool known = false;
  std::uint64_t bytes = 0;
};

// Bytes free for this user on the folder's volume; unknown (callers then go on as if there were
// room) when the system cannot tell.
FreeSpace query_free_space(file_system::FileSystem& file_system, const std::filesystem::path& folder);
FreeSpace query_free_space(const std::filesystem::path& folder);

}  // namespace tray_assets
