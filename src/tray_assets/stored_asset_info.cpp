/*
 * Writes a StoredAssetInfo as one JSON object, one key per field, with has_thumb under the key
 * "hasThumb".
 */
#include "tray_assets/stored_asset_info.h"

namespace tray_assets {

shell::Json to_json(const StoredAssetInfo& info) {
  shell::Json json = shell::Json::object();
  json["id"] = info.id;
  json["ext"] = info.ext;
  json["name"] = info.name;
  json["bytes"] = info.bytes;
  json["existed"] = info.existed;
  json["hasThumb"] = info.has_thumb;
  return json;
}

}  // namespace tray_assets
