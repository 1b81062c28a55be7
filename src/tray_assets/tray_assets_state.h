#pragma once
// The state of the store of tray files, as set-up registers it.

#include <filesystem>
#include <optional>

namespace tray_assets {

struct TrayAssets {
  // The "tray-assets" folder inside the local data folder; absent when that folder could not be
  // resolved, in which case the store's commands fail.
  std::optional<std::filesystem::path> folder;
};

}  // namespace tray_assets
