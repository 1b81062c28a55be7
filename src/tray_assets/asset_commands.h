#pragma once
// The two raw-body commands of the store, from their request: the body first, then the headers.

#include "shell/command.h"
#include "shell/json.h"
#include "base/result.h"
#include "tray_assets/tray_assets_state.h"

namespace tray_assets {

// "x-asset-kind" "original" (with "x-asset-mime") or "thumb" (with "x-asset-id").
base::Result<shell::Json> tray_asset_put(TrayAssets& store, const shell::CommandRequest& request);
// "x-upload-id" and "x-offset".
base::Result<shell::Json> tray_asset_upload_chunk(TrayAssets& store, const shell::CommandRequest& request);

}  // namespace tray_assets
