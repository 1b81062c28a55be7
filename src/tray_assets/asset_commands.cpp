/*
 * Turns the two raw-body store commands into store calls. Each command reads the body first, so a
 * body that is not raw fails before any header is looked at. It then takes its headers through
 * visible_header and passes them to the store.
 */
#include "tray_assets/asset_commands.h"

#include "tray_assets/asset_puts.h"
#include "tray_assets/asset_uploads.h"
#include "tray_assets/raw_ipc_body.h"

namespace tray_assets {

base::Result<shell::Json> tray_asset_put(TrayAssets& store, const shell::CommandRequest& request) {
  std::string storage;
  std::string_view body = TRY(read_raw_ipc_body(request, storage));
  auto kind = visible_header(request, "x-asset-kind");
  // The kind is compared exactly, so "Original" is answered "invalid kind". A missing mime or id
  // becomes an empty string, which put_original or put_thumb then refuses.
  if (kind == "original") {
    return to_json(TRY(put_original(store, body, visible_header(request, "x-asset-mime").value_or(""))));
  }
  if (kind == "thumb") return to_json(TRY(put_thumb(store, visible_header(request, "x-asset-id").value_or(""), body)));
  return base::make_error("invalid kind");
}

base::Result<shell::Json> tray_asset_upload_chunk(TrayAssets& store, const shell::CommandRequest& request) {
  std::string storage;
  std::string_view body = TRY(read_raw_ipc_body(request, storage));
  auto offset_text = visible_header(request, "x-offset");
  // A missing offset and an unparseable one both give "bad-offset". This check comes before the
  // upload id is read.
  auto offset = offset_text ? parse_offset(*offset_text) : std::nullopt;
  if (!offset) return base::make_error("bad-offset");
  std::string id = visible_header(request, "x-upload-id").value_or("");
  return shell::Json(TRY(append_chunk(store, id, *offset, body)));
}

}  // namespace tray_assets
