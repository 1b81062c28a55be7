#include "tray_assets/store_layout.h"

namespace tray_assets {

FreeSpace query_free_space(file_system::FileSystem& file_system, const std::filesystem::path& folder) {
  auto free = file_system.free_space(folder);
  if (!free.ok()) return FreeSpace{};
  return FreeSpace{true, free.value()};
}

FreeSpace query_free_space(const std::filesystem::path& folder) {
  return query_free_space(file_system::real_file_system(), folder);
}

}  // namespace tray_assets
