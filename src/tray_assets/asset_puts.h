#pragma once
// Direct puts: a small original image, or a WebP thumbnail beside a stored original, in one call.

#include <cstdint>
#include <string_view>

#include "base/result.h"
#include "tray_assets/stored_asset_info.h"
#include "tray_assets/tray_assets_state.h"

namespace tray_assets {

inline constexpr std::uint64_t kMaxOriginalPutBytes = 8'388'608;
inline constexpr std::uint64_t kMinThumbBytes = 12;
inline constexpr std::uint64_t kMaxThumbBytes = 4'194'304;

// Stores an image of 1 to 8 MiB whose MIME type names an image extension under its content name.
base::Result<StoredAssetInfo> put_original(TrayAssets& store, std::string_view body, std::string_view mime);
// Stores a WebP thumbnail (12 bytes to 4 MiB, "RIFF"...."WEBP") beside the stored original `id`.
base::Result<StoredAssetInfo> put_thumb(TrayAssets& store, std::string_view id, std::string_view body);

}  // namespace tray_assets
