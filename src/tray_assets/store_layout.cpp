#include "tray_assets/store_layout.h"

#include "tray_assets/tray_assets_state.h"

namespace tray_assets {

base::Result<std::filesystem::path> tray_assets_dir(const shell::AppHandle& app) {
  auto store = app.state<TrayAssets>();
  if (!store || !store->dir) return base::make_error(std::string(kDirUnavailable));
  return *store->dir;
}

FreeSpace query_free_space(file_system::FileSystem& file_system, const std::filesystem::path& folder) {
  auto free = file_system.free_space(folder);
  if (!free.ok()) return FreeSpace{};
  return FreeSpace{true, free.value()};
}

FreeSpace query_free_space(const std::filesystem::path& folder) {
  return query_free_space(file_system::real_file_system(), folder);
}

}  // namespace tray_assets
