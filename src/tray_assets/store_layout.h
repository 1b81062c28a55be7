#pragma once
// What every reader and writer of the tray store shares beyond the names: the texts of file-system
// failures and the free-space query.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "data_backup/file_system.h"

namespace tray_assets {

inline constexpr std::string_view kDirUnavailable = "tray assets dir unavailable";

// "disk-full" when the system reported a full disk or quota, whatever the stage; otherwise
// "<stage>:<kind name>", e.g. "write:PermissionDenied".
std::string io_error_code(std::string_view stage, const data_backup::IoError& error);
// "<stage>:<kind description>", e.g. "write:no storage space" (never "disk-full").
std::string io_error_text(std::string_view stage, const data_backup::IoError& error);

struct FreeSpace {
  bool known = false;
  std::uint64_t bytes = 0;
};

// Bytes free for this user on the folder's volume; unknown (callers then go on as if there were
// room) when the system cannot tell.
FreeSpace query_free_space(data_backup::FileSystem& file_system, const std::filesystem::path& folder);
FreeSpace query_free_space(const std::filesystem::path& folder);

}  // namespace tray_assets
