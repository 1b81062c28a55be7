#pragma once
// The answers of the "omasset" scheme: stored tray images and thumbnails, read-only, cached for a
// year (a content name never changes its content).

#include <string_view>

#include "shell/uri_scheme.h"
#include "tray_assets/tray_assets_state.h"

namespace tray_assets {

// The answer to `method` on `path` (the address's path without its query). `store` is null when
// the state is not available. A GET of a stored image streams the file; a HEAD opens it but
// reads no byte of it.
shell::UriSchemeResponse serve_stored_asset(TrayAssets* store, std::string_view method, std::string_view path);

}  // namespace tray_assets
