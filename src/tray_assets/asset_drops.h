#pragma once
// Files dropped from other programs stored straight from the drop: the native side reads the
// file in pieces and feeds the same chunked upload the page would, so the stored file, its
// content name and the errors are those of an upload, without the bytes crossing the web view.

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "tray_assets/asset_uploads.h"
#include "tray_assets/stored_asset_info.h"
#include "tray_assets/tray_assets_state.h"

namespace tray_assets {

// Up to `length` bytes of the dropped file from `offset`; fewer only at its end.
using ReadPiece = std::function<base::Result<std::vector<std::uint8_t>>(std::uint64_t offset, std::uint64_t length)>;

// Stores a file of `size` bytes read through `read`. Errors: those of begin_upload,
// append_chunk and finish_upload, and "read-failed:<error>" when a piece cannot be read or the
// file ends early (the upload is then dropped). `before_storing` is the upload's (asset_uploads.h).
base::Result<StoredAssetInfo> store_read_file(TrayAssets& store, std::uint64_t size, std::string_view mime,
                                               std::string_view ext, const ReadPiece& read,
                                               const BeforeStoring& before_storing = {});

// Removes the stored file `name` ("<id>.<ext>") that a drop took in but no tray came to hold, and
// the thumbnail of its content unless another stored file of that content is left. A file
// already gone is no error. Errors: "invalid-name", "tray assets dir unavailable",
// "remove:<kind>".
base::Result<void> remove_dropped_file(TrayAssets& store, std::string_view name);

}  // namespace tray_assets
