#include "tray_assets/asset_drops.h"

#include <algorithm>
#include <string>

#include "tray_assets/asset_uploads.h"

namespace tray_assets {

base::Result<StoredAssetInfo> store_read_file(TrayAssets& store, std::uint64_t size, std::string_view mime,
                                               std::string_view ext, const ReadPiece& read) {
  const std::string id = TRY(begin_upload(store, size, mime, ext));
  std::uint64_t offset = 0;
  while (offset < size) {
    auto piece = read(offset, std::min<std::uint64_t>(kMaxChunkBytes, size - offset));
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
    offset = received.value();
  }
  return finish_upload(store, id);
}

}  // namespace tray_assets
