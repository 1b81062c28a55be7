/*
 * Answers two questions about the store: the free space on its volume, found after creating the
 * folder if needed, and whether a named stored file still hashes to the id in its name.
 */
#include "tray_assets/asset_queries.h"

#include "file_system/write_file_atomic.h"
#include "tray_assets/store_layout.h"

namespace tray_assets {

std::optional<std::uint64_t> asset_free_space(TrayAssets& store) {
  if (!store.dir) return std::nullopt;
  (void)file_system::create_dirs_durably(store.file_system, *store.dir);
  FreeSpace free = query_free_space(store.file_system, *store.dir);
  if (!free.known) return std::nullopt;
  return free.bytes;
}

base::Result<std::uint64_t> verify_asset(TrayAssets& store, std::string_view name) {
  auto parsed = parse_asset_name(name);
  if (!parsed) return base::make_error("invalid-name");
  if (!store.dir) return base::make_error(std::string(kDirUnavailable));
  auto hashed = hash_file(store.file_system, asset_path(*store.dir, parsed->id, name));
  if (!hashed.ok()) return base::make_error(file_system::io_error_text("read", hashed.error(), file_system::IoErrorForm::description));
  // A file whose content hashes to another id is reported and left as it is.
  if (hashed.value().id != parsed->id) return base::make_error("mismatch");
  return hashed.value().bytes;
}

}  // namespace tray_assets
