#pragma once
// The snapshot store: mirrors the front end's data domains into snapshot files and answers the
// four data_backup commands. Each command is a plain blocking function over the module state.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "file_system/clock.h"
#include "file_system/file_system.h"
#include "shell/json.h"
#include "shell/turns.h"
#include "base/result.h"

namespace data_backup {

// What the current file of a domain holds, as far as this process knows.
struct CachedRevision {
  std::uint64_t rev = 0;
  std::uint64_t hash = 0;
};

// The module state, created once at set-up and kept for the whole run.
struct DataBackup {
  // `snapshot_folder` is absent when the local data folder could not be resolved; every command
  // but read then answers "data backup dir unavailable".
  DataBackup(std::optional<std::filesystem::path> snapshot_folder, std::string app_version,
             file_system::FileSystem& file_system = file_system::real_file_system());

  const std::optional<std::filesystem::path> snapshot_folder;
  // The program's version, written into every envelope.
  const std::string app_version;
  file_system::FileSystem& file_system;
  std::function<std::uint64_t()> now_ms = file_system::system_time_ms;
  // Runs after a trays write answered "ok" or "same", outside the lock: set-up points it at the
  // drop journal's pruning.
  std::function<void(std::string_view trays_text)> after_trays_saved;

  // The first command sweeps the folder's leftover temporaries before any write; later ones only
  // look at the flag.
  std::mutex sweep_lock;
  bool sweep_done = false;  // guarded by `sweep_lock`
  // One lock per domain, held across that domain's file work (its current file, generations and
  // preserved copies), so one domain's syncs never hold up another domain or the memory below.
  std::array<std::mutex, 3> domain_locks;  // by the domain's place in `domains`
  // Writes of a domain take effect in the order they were sent: the text sent last is the one kept,
  // even at an equal revision. Each write takes its turn where the order is known (take_write_turn).
  std::array<shell::Turns, 3> write_turns;  // by the domain's place in `domains`
  // Held only to read or change memory, never across file work. Order: sweep, domain, then this.
  std::mutex lock;
  std::vector<std::string> notes;  // guarded by `lock`
  std::map<std::string, CachedRevision, std::less<>> revision_cache;  // guarded by `lock`
};

struct WriteResult {
  bool written = false;
  std::string reason;  // "ok", "same" or "stale"
  std::uint64_t current_rev = 0;
};

struct DomainSnapshot {
  std::string domain;
  std::string source;  // "current", "hourly" or "daily"
  std::string file_name;
  std::uint64_t rev = 0;
  std::uint64_t saved_at_ms = 0;
  std::uint64_t len = 0;
};

struct BackupStatus {
  std::vector<DomainSnapshot> domains;
  std::vector<std::string> notes;
};

base::Result<WriteResult> data_backup_write(DataBackup& store, std::string_view domain, std::uint64_t rev,
                                             std::string_view data);
base::Result<BackupStatus> data_backup_status(DataBackup& store);
// Answers the `data` of one snapshot file. Takes no lock.
base::Result<std::string> data_backup_read(DataBackup& store, std::string_view domain, std::string_view source,
                                            std::string_view file_name);
// The most memory data_backup_read of that file holds at once (the file's text and its data, then
// the data and the answer's text): twice the file's size. Makes the read's own checks first, and
// answers their errors.
base::Result<std::uint64_t> data_backup_read_room(DataBackup& store, std::string_view domain, std::string_view source,
                                                  std::string_view file_name);
// The place of a write of `domain` among the writes of its domain; none for a name that is no
// domain (that write fails on its own).
std::optional<shell::Turns::Turn> take_write_turn(DataBackup& store, std::string_view domain);
// Answers the name of the preserved file. With `raw` absent the domain's current file is copied.
base::Result<std::string> data_backup_preserve(DataBackup& store, std::string_view domain, std::string_view reason,
                                                std::optional<std::string_view> raw);

// {"written", "reason", "currentRev"}
shell::Json to_json(const WriteResult& result);
// {"domains": [{"domain", "source", "fileName", "rev", "savedAtMs", "len"}...], "notes": [...]}
shell::Json to_json(const BackupStatus& status);

}  // namespace data_backup
