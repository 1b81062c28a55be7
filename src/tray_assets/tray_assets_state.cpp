/*
 * Provides the store's default clocks and the one-time sweep of temp leftovers. The sweep is
 * guarded by sweep_lock and the swept flag on the shared TrayAssets.
 */
#include "tray_assets/tray_assets_state.h"

#include "file_system/clock.h"
#include "file_system/write_file_atomic.h"

namespace tray_assets {

StoreClock StoreClock::system() {
  return StoreClock{[] { return std::chrono::steady_clock::now(); }, file_system::system_time_ns};
}

void sweep_asset_temp_files(TrayAssets& store) {
  std::lock_guard sweeping(store.sweep_lock);
  if (store.swept) return;
  // The flag is set before the folder is checked, so a store without a folder or with an
  // unreadable one is never swept again.
  store.swept = true;
  if (!store.dir) return;
  auto& fs = store.file_system;
  auto entries = fs.list_dir(*store.dir);
  if (!entries.ok()) return;
  for (const std::string& entry : entries.value()) {
    std::filesystem::path folder = *store.dir / entry;
    auto names = fs.list_dir(folder);
    // Entries that are plain files, or folders that cannot be listed, are skipped.
    if (!names.ok()) continue;
    for (const std::string& name : names.value())
      if (name.find(file_system::temp_marker) != std::string::npos) (void)fs.remove_file(folder / name);
  }
}

}  // namespace tray_assets
