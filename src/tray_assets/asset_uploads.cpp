#include "tray_assets/asset_uploads.h"

#include <cstdio>
#include <system_error>

#include "file_system/write_file_atomic.h"
#include "tray_assets/store_layout.h"

namespace tray_assets {
namespace {

using file_system::FileType;

// Closes and deletes the session's part file; failures are ignored (the next run's sweep takes
// whatever is left).
void discard(TrayAssets& store, UploadSession& session) {
  session.read_back.reset();
  session.part_file.reset();
  (void)store.file_system.remove_file(session.part_path);
}

std::string hex(std::uint64_t value) {
  char text[17];
  std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(value));
  return text;
}

// The nanoseconds of the clock in hexadecimal followed by the count of open sessions; a value
// that names a live session is moved on by a nanosecond, so a live part file is never reused.
std::string new_upload_id(TrayAssets& store) {
  std::uint64_t nanos = store.clock.epoch_nanos();
  std::string count = hex(store.sessions.size());
  std::string id = hex(nanos) + count;
  while (store.sessions.contains(id) || store.starting_uploads.contains(id)) id = hex(++nanos) + count;
  return id;
}

// The same content is stored at `path` already: a regular file of the size whose hash is `id`.
bool already_stored(TrayAssets& store, const std::filesystem::path& path, std::uint64_t size, const std::string& id) {
  auto info = store.file_system.metadata(path);
  if (!info.ok() || info.value().type != FileType::regular || info.value().size != size) return false;
  auto stored = hash_file(store.file_system, path);
  return stored.ok() && stored.value().id == id && stored.value().bytes == size;
}

}  // namespace

std::optional<std::uint64_t> parse_offset(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

base::Result<std::string> begin_upload(TrayAssets& store, std::uint64_t size, std::string_view mime,
                                        std::string_view ext) {
  if (size == 0) return base::make_error("empty");
  if (size > kMaxUploadBytes) return base::make_error("too-large");
  if (!store.dir) return base::make_error(std::string(kDirUnavailable));
  const std::filesystem::path& dir = *store.dir;
  auto& fs = store.file_system;
  sweep_asset_temp_files(store);
  if (auto made = file_system::create_dirs_durably(fs, dir); !made.ok())
    return base::make_error(file_system::io_error_code("mkdir", made.error()));
  FreeSpace free = query_free_space(fs, dir);
  if (free.known && free.bytes < size + kUploadSpareBytes) return base::make_error("disk-space");

  std::string id;
  auto now = store.clock.monotonic();
  {
    std::lock_guard sessions(store.sessions_lock);
    for (auto it = store.sessions.begin(); it != store.sessions.end();) {
      if (now - it->second.last_activity <= kUploadIdleLimit) {
        ++it;
        continue;
      }
      discard(store, it->second);
      it = store.sessions.erase(it);
    }
    if (store.sessions.size() + store.starting_uploads.size() >= kMaxUploadSessions)
      return base::make_error("busy");
    id = new_upload_id(store);
    store.starting_uploads.insert(id);
  }
  // The folder (with its sync), the part file and the hashing thread are made without the lock:
  // a chunk or an abort of another upload never waits for them.
  auto started = [&](std::optional<UploadSession> session) {
    std::lock_guard sessions(store.sessions_lock);
    store.starting_uploads.erase(id);
    if (session) store.sessions.emplace(id, std::move(*session));
  };
  std::filesystem::path incoming = dir / std::string(kIncomingFolder);
  if (auto made = file_system::create_dirs_durably(fs, incoming); !made.ok()) {
    started(std::nullopt);
    return base::make_error(file_system::io_error_code("mkdir", made.error()));
  }
  UploadSession session;
  session.part_path = incoming / (id + ".tmp-part");
  auto created = fs.create_file(session.part_path);
  if (!created.ok()) {
    started(std::nullopt);
    return base::make_error(file_system::io_error_code("create", created.error()));
  }
  session.part_file = std::move(created).value();
  try {
    session.read_back = std::make_unique<ReadBackHash>(fs, session.part_path);
    session.hasher = std::make_unique<SideThread>();
  } catch (const std::system_error&) {
    // The system refused a thread: the upload cannot start now, like one past the session limit.
    discard(store, session);
    started(std::nullopt);
    return base::make_error("busy");
  }
  session.size = size;
  auto image_ext = mime_to_ext(mime);
  session.ext = image_ext ? *image_ext : canonical_ext(ext);
  session.last_activity = now;
  started(std::move(session));
  return id;
}

base::Result<std::uint64_t> append_chunk(TrayAssets& store, std::string_view upload_id, std::uint64_t offset,
                                          std::string_view bytes) {
  std::lock_guard sessions(store.sessions_lock);
  auto found = store.sessions.find(std::string(upload_id));
  if (found == store.sessions.end()) return base::make_error("no-session");
  UploadSession& session = found->second;
  if (offset != session.received) return base::make_error("offset:" + std::to_string(session.received));
  if (bytes.empty() || bytes.size() > kMaxChunkBytes) return base::make_error("bad-chunk");
  if (offset + bytes.size() > session.size) {
    discard(store, session);
    store.sessions.erase(found);
    return base::make_error("too-large");
  }
  // The chunk is hashed while it is written; once written, the read-back and the disk's
  // write-back run on behind it.
  session.hasher->start([&session, bytes] { session.hash.update(bytes); });
  auto written = session.part_file->append(bytes);
  if (written.ok()) {
    session.read_back->written(session.received + bytes.size());
    session.part_file->start_write_back();
  }
  session.hasher->wait();
  if (!written.ok()) {
    discard(store, session);
    store.sessions.erase(found);
    return base::make_error(file_system::io_error_code("write", written.error()));
  }
  session.received += bytes.size();
  session.last_activity = store.clock.monotonic();
  return session.received;
}

base::Result<StoredAssetInfo> finish_upload(TrayAssets& store, std::string_view upload_id,
                                            const BeforeStoring& before_storing) {
  UploadSession session;
  {
    std::lock_guard sessions(store.sessions_lock);
    auto found = store.sessions.find(std::string(upload_id));
    if (found == store.sessions.end()) return base::make_error("no-session");
    session = std::move(found->second);
    store.sessions.erase(found);
  }
  auto& fs = store.file_system;
  auto fail = [&](std::string error) -> base::Result<StoredAssetInfo> {
    discard(store, session);
    return base::make_error(std::move(error));
  };
  if (session.received != session.size) return fail("incomplete");
  if (auto synced = session.part_file->sync(); !synced.ok()) return fail(file_system::io_error_code("sync", synced.error()));
  if (auto closed = session.part_file->close(); !closed.ok()) return fail(file_system::io_error_code("sync", closed.error()));
  session.part_file.reset();
  if (!store.dir) return base::make_error(std::string(kDirUnavailable));

  StoredAssetInfo info;
  info.id = asset_id_hex(session.hash.finish());
  info.ext = session.ext;
  info.name = info.id + "." + info.ext;
  info.bytes = session.size;
  std::filesystem::path path = asset_path(*store.dir, info.id, info.name);
  if (auto made = file_system::create_dirs_durably(fs, path.parent_path()); !made.ok())
    return fail(file_system::io_error_code("mkdir", made.error()));

  // Told before the look for the content: a file already stored may be one that a drop whose page
  // has gone stored ahead, and is about to be removed; the removal then keeps it for this listing,
  // or removes it before the look below, which then stores it again.
  StoringHold hold;
  if (before_storing) {
    auto told = before_storing(info.name);
    if (!told.ok()) return fail(told.error());
    hold = std::move(told).value();
  }
  if (already_stored(store, path, session.size, info.id)) {
    (void)fs.remove_file(session.part_path);
    info.existed = true;
  } else {
    // What reached the part file is checked before it takes the content name, so nothing is ever
    // stored under a name its bytes do not match. The file was read back as it filled.
    auto on_disk = session.read_back->finish();
    if (!on_disk.ok()) return fail(file_system::io_error_code("verify", on_disk.error()));
    const auto& read = on_disk.value();
    if (!read || read->id != info.id || read->bytes != session.size) return fail("verify");
    if (auto renamed = fs.rename(session.part_path, path); !renamed.ok())
      return fail(file_system::io_error_code("rename", renamed.error()));
    if (auto synced = fs.sync_dir(path.parent_path()); !synced.ok())
      return base::make_error(file_system::io_error_code("sync", synced.error()));
  }
  info.has_thumb = fs.exists(asset_path(*store.dir, info.id, thumbnail_name(info.id)));
  return info;
}

void abort_upload(TrayAssets& store, std::string_view upload_id) {
  std::lock_guard sessions(store.sessions_lock);
  auto found = store.sessions.find(std::string(upload_id));
  if (found == store.sessions.end()) return;
  discard(store, found->second);
  store.sessions.erase(found);
}

}  // namespace tray_assets
