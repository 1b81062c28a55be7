#pragma once
// The state of the store of tray files, as set-up registers it: its folder, the open chunked
// uploads under the sessions lock, the direct puts under the io lock and the once-per-process temp
// sweep under its own lock, which a put takes inside the io lock. The sessions lock is never held
// with another.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "file_system/file_system.h"
#include "tray_assets/content_hash.h"
#include "tray_assets/read_back_hash.h"
#include "tray_assets/side_thread.h"
#include "tray_assets/thumbnail_pool.h"

namespace tray_assets {

// The clocks of the store, replaceable in tests.
struct StoreClock {
  std::function<std::chrono::steady_clock::time_point()> monotonic;
  // Nanoseconds since the Unix epoch; 0 when the clock reads earlier.
  std::function<std::uint64_t()> epoch_nanos;

  static StoreClock system();
};

// One open chunked upload.
struct UploadSession {
  std::unique_ptr<file_system::WritableFile> part_file;
  std::filesystem::path part_path;
  // Hashes the part file as it fills, for the check before it takes its content name.
  std::unique_ptr<ReadBackHash> read_back;
  std::uint64_t size = 0;
  std::uint64_t received = 0;
  Sha256 hash;
  std::unique_ptr<SideThread> hasher;  // hashes a chunk while it is written
  std::string ext;
  std::chrono::steady_clock::time_point last_activity;
};

struct TrayAssets {
  explicit TrayAssets(std::optional<std::filesystem::path> dir,
                      file_system::FileSystem& file_system = file_system::real_file_system(),
                      StoreClock clock = StoreClock::system())
      : dir(std::move(dir)), file_system(file_system), clock(std::move(clock)) {}

  // The "tray-assets" folder inside the local data folder; absent when that folder could not be
  // resolved, in which case the store's commands fail. Nothing is created at set-up.
  const std::optional<std::filesystem::path> dir;
  file_system::FileSystem& file_system;
  const StoreClock clock;

  // Held only to look up, add or remove sessions and to append to one; never across a sync.
  std::mutex sessions_lock;
  std::map<std::string, UploadSession> sessions;  // by upload id
  // Ids of uploads being set up (their part file made) without the lock; they count against
  // the session limit. Guarded by `sessions_lock`.
  std::set<std::string> starting_uploads;

  std::mutex io_lock;  // serialises the direct puts
  std::mutex sweep_lock;
  bool swept = false;  // guarded by `sweep_lock`

  // Makes thumbnails of stored images. Last, so that it ends first: its queued jobs use the store.
  ThumbnailPool thumbnails;
};

// Once per process, before any put or upload writes: deletes every entry containing ".tmp-" inside each
// subfolder of the store (part files of ".incoming" and temporaries of interrupted writes).
// Files directly in the folder and anything deeper are never touched; every failure is ignored.
void sweep_asset_temp_files(TrayAssets& store);

}  // namespace tray_assets
