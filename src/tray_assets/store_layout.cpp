#include "tray_assets/store_layout.h"

namespace tray_assets {

std::string io_error_code(std::string_view stage, const data_backup::IoError& error) {
  if (error.is_disk_full()) return "disk-full";
  return std::string(stage) + ":" + std::string(error.kind_name());
}

std::string io_error_text(std::string_view stage, const data_backup::IoError& error) {
  return std::string(stage) + ":" + std::string(error.description());
}

FreeSpace query_free_space(data_backup::FileSystem& file_system, const std::filesystem::path& folder) {
  auto free = file_system.free_space(folder);
  if (!free.ok()) return FreeSpace{};
  return FreeSpace{true, free.value()};
}

FreeSpace query_free_space(const std::filesystem::path& folder) {
  return query_free_space(data_backup::real_file_system(), folder);
}

}  // namespace tray_assets
