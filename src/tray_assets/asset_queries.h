#pragma once
// Two read-only queries on the store: the free space of its volume, and whether a stored file
// still matches its name.

#include <cstdint>
#include <optional>
#include <string_view>

#include "base/result.h"
#include "tray_assets/tray_assets_state.h"

namespace tray_assets {

// Free bytes of the store's volume (creating the folder first), or none when unknown.
std::optional<std::uint64_t> asset_free_space(TrayAssets& store);
// The size of the stored file `name` when its content still hashes to its id.
base::Result<std::uint64_t> verify_asset(TrayAssets& store, std::string_view name);

}  // namespace tray_assets
