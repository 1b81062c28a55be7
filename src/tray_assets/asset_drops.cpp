/*
 * Feeds dropped files through the chunked upload, and removes such files again. store_read_file
 * calls begin_upload, then append_chunk for each piece, then finish_upload, and aborts the session
 * on any failure so no partial upload stays. remove_dropped_file deletes one stored name, then
 * deletes the shared thumbnail only if no other name with the same id remains in that folder.
 */
#include "tray_assets/asset_drops.h"

#include <algorithm>
#include <string>

#include "tray_assets/asset_names.h"
#include "tray_assets/store_layout.h"

namespace tray_assets {

base::Result<StoredAssetInfo> store_read_file(TrayAssets& store, std::uint64_t size, std::string_view mime,
                                               std::string_view ext, const ReadPiece& read,
                                               const BeforeStoring& before_storing) {
  const std::string id = TRY(begin_upload(store, size, mime, ext));
  std::uint64_t offset = 0;
  while (offset < size) {
    // Asks for at most kMaxChunkBytes at a time. Example: for a size of 2 chunks + 5 it asks for a
    // chunk, a chunk, then 5 bytes.
    auto piece = read(offset, std::min<std::uint64_t>(kMaxChunkBytes, size - offset));
    // An empty piece before `size` is reached means the file ended early, which is reported as
    // "read-failed:changed".
    if (!piece.ok() || piece.value().empty()) {
      abort_upload(store, id);
      return base::make_error("read-failed:" + (piece.ok() ? std::string("changed") : piece.error()));
    }
    const auto& bytes = piece.value();
    auto received = append_chunk(store, id, offset,
                                 std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (!received.ok()) {
      abort_upload(store, id);
      return std::move(received).take_error();
    }
    // The next offset is taken from append_chunk's answer rather than computed locally.
    offset = received.value();
  }
  return finish_upload(store, id, before_storing);
}

base::Result<void> remove_dropped_file(TrayAssets& store, std::string_view name) {
  auto parsed = parse_asset_name(name);
  if (!parsed) return base::make_error("invalid-name");
  if (!store.dir) return base::make_error(std::string(kDirUnavailable));
  auto& fs = store.file_system;
  auto remove = [&](const std::string& file) -> base::Result<void> {
    auto removed = fs.remove_file(asset_path(*store.dir, parsed->id, file));
    // NotFound is ignored, so removing a file that is already gone succeeds.
    if (!removed.ok() && removed.error().kind != file_system::IoErrorKind::NotFound)
      return base::make_error(file_system::io_error_code("remove", removed.error()));
    return {};
  };
  // The named file goes first, so the listing below no longer contains it.
  TRY(remove(std::string(name)));
  std::string thumb = thumbnail_name(parsed->id);
  auto listed = fs.list_dir(asset_path(*store.dir, parsed->id, name).parent_path());
  if (!listed.ok()) return {};  // the folder is gone, and the thumbnail with it
  for (const std::string& other : listed.value()) {
    auto of = parse_asset_name(other);
    // parse_asset_name refuses the thumbnail's own name, so the thumbnail never counts as another
    // stored file of the content.
    if (of && of->id == parsed->id) return {};  // the same content under another extension keeps it
  }
  return remove(thumb);
}

}  // namespace tray_assets
