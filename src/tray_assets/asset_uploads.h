#pragma once
// Chunked uploads of files up to 200 MiB: begin with the declared size, append the bytes in order
// into a part file while hashing them, and finish by moving the part file under its content name
// (or dropping it when the store holds that content already).

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/result.h"
#include "tray_assets/stored_asset_info.h"
#include "tray_assets/tray_assets_state.h"

namespace tray_assets {

inline constexpr std::uint64_t kMaxUploadBytes = 209'715'200;
inline constexpr std::uint64_t kMaxChunkBytes = 4'194'304;
inline constexpr std::size_t kMaxUploadSessions = 4;
inline constexpr std::chrono::seconds kUploadIdleLimit{600};
// Room a begin keeps free beyond the file itself, when the free space is known.
inline constexpr std::uint64_t kUploadSpareBytes = 2'147'483'648;
inline constexpr std::string_view kIncomingFolder = ".incoming";

// Opens an upload; answers its id.
base::Result<std::string> begin_upload(TrayAssets& store, std::uint64_t size, std::string_view mime,
                                        std::string_view ext);
// Appends the chunk at `offset`; answers the bytes received so far.
base::Result<std::uint64_t> append_chunk(TrayAssets& store, std::string_view upload_id, std::uint64_t offset,
                                          std::string_view bytes);
// Called with the name the file is stored under, before the store looks whether it holds that
// content already, and so before a new file takes the name; an error drops the upload and is its
// answer. What it answers is held until the file has its name (or was found stored) or the store
// failed.
using StoringHold = std::shared_ptr<void>;
using BeforeStoring = std::function<base::Result<StoringHold>(const std::string& name)>;

// Ends the upload and stores its content.
base::Result<StoredAssetInfo> finish_upload(TrayAssets& store, std::string_view upload_id,
                                            const BeforeStoring& before_storing = {});
// Drops the upload, if there is one.
void abort_upload(TrayAssets& store, std::string_view upload_id);

// The "x-offset" header as an unsigned decimal (one optional leading "+"); none for anything else.
std::optional<std::uint64_t> parse_offset(std::string_view text);

}  // namespace tray_assets
