#pragma once
// The four export commands as blocking functions over the jobs: prepare a job, append payload
// chunks, start the worker, report the status. Their checks run in this order; each refusal is a
// fixed lower-case code and changes nothing.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backup_archive/backup_jobs.h"
#include "shell/json.h"
#include "base/result.h"

namespace backup_archive {

inline constexpr std::uint64_t kMaxExportChunkBytes = 4'194'304;

// The new job's id, or "limit:data", "bad-date", "limit:entries", "busy".
base::Result<std::string> backup_export_prepare(BackupJobs& jobs, std::vector<ExportAsset> assets,
                                                 std::uint64_t data_bytes, std::string file_date);

// The payload bytes received so far, or "bad-chunk", "no-job", "state", "too-large". `x_job` is
// the "x-job" header's value when it is made of tab and printable ASCII only (an absent or other
// value counts as the empty id).
base::Result<std::uint64_t> backup_export_data(BackupJobs& jobs, std::string_view chunk,
                                                const std::optional<std::string>& x_job);

// The job, now running, for the caller to hand to the export worker; or "no-job",
// "incomplete", "state".
base::Result<std::shared_ptr<ExportJob>> backup_export_start(BackupJobs& jobs, std::string_view job);

// The job's `ExportStatus`, or "no-job".
base::Result<shell::Json> backup_export_status(BackupJobs& jobs, std::string_view job);

}  // namespace backup_archive
