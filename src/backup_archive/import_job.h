#pragma once
// The import job and the commands that stream an archive into it: begin announces the size,
// chunks arrive strictly in order and pass through the reader into the staging sink, finish
// answers the report of what differs locally; cancel (or any failure) ends the job and removes
// its staging folder. A command that reads or writes files claims the job under the import slot's
// lock and then works without it, so a cancel or a new begin never waits for a sync: they take a
// busy job out of the slot at once, and the command in hand removes its staging folder when done.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "backup_archive/archive_reader.h"
#include "backup_archive/backup_jobs.h"
#include "backup_archive/staging_sink.h"
#include "shell/json.h"
#include "base/result.h"

namespace backup_archive {

inline constexpr std::uint64_t kMaxImportChunkBytes = 4'194'304;
inline constexpr std::string_view kStagingRoot = ".import";

struct ImportJob {
  ImportJob(std::string id, std::filesystem::path assets_dir, std::uint64_t total, FreeSpaceQuery free_space,
            file_system::FileSystem& fs);

  const std::string id;
  StagingSink sink;
  std::optional<ArchiveReader> reader;  // present from begin until finish takes it
  std::optional<ReadArchive> finished;  // set once finish succeeded
  const std::uint64_t total;
  std::uint64_t received = 0;
  // A command is working on the job without the slot's lock; guarded by the slot's lock.
  bool busy = false;
};

// Whether an archive of `total` bytes can be imported: below 4 GiB - 1 (else Limit
// "archive-size") and longer than the smallest archive, 97 bytes (else Invalid "length").
ArchiveResult<void> begin_import(std::uint64_t total);

// The new job's id, or "tray assets dir unavailable", "limit:archive-size", "invalid:length".
// A job already in the slot is ended first, whatever the outcome.
base::Result<std::string> backup_import_begin(BackupJobs& jobs, const std::optional<std::filesystem::path>& assets_dir,
                                               std::uint64_t total, FreeSpaceQuery free_space,
                                               file_system::FileSystem& fs);

// The bytes received so far; or "bad-chunk", "bad-offset", "no-job", or the error that ended the
// job ("invalid:offset", "invalid:state", a reader or staging error).
base::Result<std::uint64_t> backup_import_chunk(BackupJobs& jobs, std::string_view body,
                                                 const std::optional<std::string>& x_job,
                                                 const std::optional<std::string>& x_offset);

// The import report; or "no-job", or the error that ended the job.
base::Result<shell::Json> backup_import_finish(BackupJobs& jobs, std::string_view job);

// Ends the job in the slot when `job` is absent or its id; always succeeds.
void backup_import_cancel(BackupJobs& jobs, const std::optional<std::string>& job);

// With the import slot's lock held: takes the job out, removes its staging folder and logs
// "backup-import fail stage=… code=… cleanup=…".
void fail_import(BackupJobs& jobs, std::string_view stage, std::string_view code);

// The slot's job when its id is exactly `id` (lock held), else null.
ImportJob* import_job_by_id(BackupJobs& jobs, std::string_view id);

// Claims the slot's job `id` for a command that works on it without the slot's lock: "no-job", or
// "busy" while another command works on it. Lock held.
base::Result<std::shared_ptr<ImportJob>> claim_import_job(BackupJobs& jobs, std::string_view id);

// The command is done with `job` (lock held). A job taken out of the slot meanwhile (cancelled or
// replaced) has its staging folder removed now; true when the job is still in the slot.
bool release_import_job(BackupJobs& jobs, const std::shared_ptr<ImportJob>& job);


}  // namespace backup_archive
