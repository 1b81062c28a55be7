#include "tray_assets/tray_assets_state.h"

#include "data_backup/write_file_atomic.h"

namespace tray_assets {

StoreClock StoreClock::system() {
  return StoreClock{[] { return std::chrono::steady_clock::now(); },
                    [] {
                      auto since = std::chrono::system_clock::now().time_since_epoch();
                      auto count = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
                      return count < 0 ? std::uint64_t{0} : static_cast<std::uint64_t>(count);
                    }};
}

void sweep_asset_temp_files(TrayAssets& store) {
  std::lock_guard sweeping(store.sweep_lock);
  if (store.swept) return;
  store.swept = true;
  if (!store.dir) return;
  auto& fs = store.file_system;
  auto entries = fs.list_dir(*store.dir);
  if (!entries.ok()) return;
  for (const std::string& entry : entries.value()) {
    std::filesystem::path folder = *store.dir / entry;
    auto names = fs.list_dir(folder);
    if (!names.ok()) continue;
    for (const std::string& name : names.value())
      if (name.find(data_backup::temp_marker) != std::string::npos) (void)fs.remove_file(folder / name);
  }
}

}  // namespace tray_assets
