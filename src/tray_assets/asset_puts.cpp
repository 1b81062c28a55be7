#include "tray_assets/asset_puts.h"

#include "file_system/write_file_atomic.h"
#include "tray_assets/store_layout.h"

namespace tray_assets {
namespace {

using file_system::FileType;

// True when `path` already holds exactly `bytes`. A file of the right size is hashed (these
// files are small), so a damaged file of the same size is replaced rather than trusted.
bool holds_content(TrayAssets& store, const std::filesystem::path& path, std::string_view bytes) {
  auto info = store.file_system.metadata(path);
  if (!info.ok() || info.value().type != FileType::regular || info.value().size != bytes.size()) return false;
  auto stored = hash_file(store.file_system, path);
  return stored.ok() && stored.value().bytes == bytes.size() && stored.value().id == asset_id_of(bytes);
}

// Writes `bytes` to `path` through an atomic replacement unless it holds them already; answers
// whether they were there.
base::Result<bool> write_if_needed(TrayAssets& store, const std::filesystem::path& path, std::string_view bytes) {
  if (holds_content(store, path, bytes)) return true;
  auto written = file_system::write_file_atomic(store.file_system, path, bytes);
  if (!written.ok()) return base::make_error(file_system::io_error_text("write", written.error(), file_system::IoErrorForm::description));
  auto info = store.file_system.metadata(path);
  if (!info.ok() || info.value().size != bytes.size()) return base::make_error("verify");
  return false;
}

bool exists_beside(TrayAssets& store, const std::filesystem::path& dir, std::string_view id) {
  return store.file_system.exists(asset_path(dir, id, thumbnail_name(id)));
}

// An entry of the original's subfolder that is the stored original of `id`: "<id>.<anything>",
// neither its thumbnail nor a temporary file.
bool has_original(TrayAssets& store, const std::filesystem::path& dir, std::string_view id) {
  auto names = store.file_system.list_dir(dir / std::string(id.substr(0, 2)));
  if (!names.ok()) return false;
  std::string prefix = std::string(id) + ".";
  for (const std::string& name : names.value()) {
    if (name.starts_with(prefix) && !name.ends_with(kThumbSuffix) &&
        name.find(file_system::temp_marker) == std::string::npos)
      return true;
  }
  return false;
}

bool is_webp_thumb(std::string_view body) {
  return body.size() >= kMinThumbBytes && body.size() <= kMaxThumbBytes && body.substr(0, 4) == "RIFF" &&
         body.substr(8, 4) == "WEBP";
}

}  // namespace

base::Result<StoredAssetInfo> put_original(TrayAssets& store, std::string_view body, std::string_view mime) {
  if (body.empty()) return base::make_error("empty");
  if (body.size() > kMaxOriginalPutBytes) return base::make_error("too-large");
  auto ext = mime_to_ext(mime);
  if (!ext) return base::make_error("unsupported-type");
  if (!store.dir) return base::make_error(std::string(kDirUnavailable));
  std::lock_guard io(store.io_lock);
  sweep_asset_temp_files(store);
  StoredAssetInfo info;
  info.id = asset_id_of(body);
  info.ext = *ext;
  info.name = info.id + "." + info.ext;
  info.bytes = body.size();
  info.existed = TRY(write_if_needed(store, asset_path(*store.dir, info.id, info.name), body));
  info.has_thumb = exists_beside(store, *store.dir, info.id);
  return info;
}

base::Result<StoredAssetInfo> put_thumb(TrayAssets& store, std::string_view id, std::string_view body) {
  if (!is_asset_id(id)) return base::make_error("invalid-id");
  if (!is_webp_thumb(body)) return base::make_error("invalid-thumb");
  if (!store.dir) return base::make_error(std::string(kDirUnavailable));
  std::lock_guard io(store.io_lock);
  sweep_asset_temp_files(store);
  if (!has_original(store, *store.dir, id)) return base::make_error("no-original");
  StoredAssetInfo info;
  info.id = std::string(id);
  info.ext = "webp";
  info.name = thumbnail_name(id);
  info.bytes = body.size();
  info.existed = TRY(write_if_needed(store, asset_path(*store.dir, id, info.name), body));
  info.has_thumb = true;
  return info;
}

}  // namespace tray_assets
