#pragma once
// Files dropped from other programs stored straight from the drop: the native side reads the
// file in pieces and feeds the same chunked upload the page would, so the stored file, its
// content name and the errors are those of an upload, without the bytes crossing the web view.

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "tray_assets/stored_asset_info.h"
#include "tray_assets/tray_assets_state.h"

namespace tray_assets {

// Up to `length` bytes of the dropped file from `offset`; fewer only at its end.
using ReadPiece = std::function<base::Result<std::vector<std::uint8_t>>(std::uint64_t offset, std::uint64_t length)>;

// Stores a file of `size` bytes read through `read`. Errors: those of begin_upload,
// append_chunk and finish_upload, and "read-failed:<error>" when a piece cannot be read or the
// file ends early (the upload is then dropped).
base::Result<StoredAssetInfo> store_read_file(TrayAssets& store, std::uint64_t size, std::string_view mime,
                                               std::string_view ext, const ReadPiece& read);

}  // namespace tray_assets
