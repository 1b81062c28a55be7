#pragma once
// The answer of a put and of a finished upload.

#include <cstdint>
#include <string>

#include "shell/json.h"

namespace tray_assets {

struct StoredAssetInfo {
  std::string id;
  std::string ext;   // "webp" for a thumbnail
  std::string name;  // "<id>.<ext>", or "<id>.thumb.webp" for a thumbnail
  std::uint64_t bytes = 0;
  bool existed = false;    // the store held this content already; nothing was written
  bool has_thumb = false;  // "<id>.thumb.webp" is present beside it
};

// {"id", "ext", "name", "bytes", "existed", "hasThumb"} in this order.
shell::Json to_json(const StoredAssetInfo& info);

}  // namespace tray_assets
