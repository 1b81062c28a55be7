/*
 * Runs the export job's command steps over the shared `BackupJobs`. Prepare replaces the single
 * export job unless one is running. Data appends payload chunks while the job is Receiving. Start
 * moves a fully received job to Running and returns it for the worker, and status reports it.
 * `state_lock` guards a job's state and `data_lock` its payload; data and start never hold both at
 * once.
 */
#include "backup_archive/export_commands.h"

#include "backup_archive/entry_plan.h"

namespace backup_archive {

base::Result<std::string> backup_export_prepare(BackupJobs& jobs, std::vector<ExportAsset> assets,
                                                 std::uint64_t data_bytes, std::string file_date) {
  // The argument checks come before waiting on startup cleanup, so bad requests are answered
  // without blocking.
  if (data_bytes == 0 || data_bytes > kMaxPayloadBytes) return base::make_error("limit:data");
  if (!is_file_date(file_date)) return base::make_error("bad-date");
  if (assets.size() > kMaxEntries) return base::make_error("limit:entries");
  jobs.wait_for_startup_cleanup();
  std::lock_guard slot(jobs.export_lock);
  // Only a Running job blocks. A receiving, done or failed job is replaced, and its id then
  // answers "no-job".
  if (jobs.export_job) {
    std::lock_guard state(jobs.export_job->state_lock);
    if (std::holds_alternative<Running>(jobs.export_job->state)) return base::make_error("busy");
  }
  auto job = std::make_shared<ExportJob>(new_job_id(), std::move(assets), std::move(file_date), data_bytes);
  jobs.export_job = job;
  return job->id;
}

base::Result<std::uint64_t> backup_export_data(BackupJobs& jobs, std::string_view chunk,
                                                const std::optional<std::string>& x_job) {
  if (chunk.empty() || chunk.size() > kMaxExportChunkBytes) return base::make_error("bad-chunk");
  auto job = TRY(export_job_by_id(jobs, x_job.value_or("")));
  {
    std::lock_guard state(job->state_lock);
    if (!std::holds_alternative<Receiving>(job->state)) return base::make_error("state");
  }
  std::lock_guard data(job->data_lock);
  // The check happens before appending, so an over-long chunk leaves the received bytes unchanged.
  // For example, 4,194,304 held plus 2 against 4,194,305 is refused.
  if (job->data.size() + chunk.size() > job->data_bytes) return base::make_error("too-large");
  job->data.append(chunk);
  return std::uint64_t{job->data.size()};
}

base::Result<std::shared_ptr<ExportJob>> backup_export_start(BackupJobs& jobs, std::string_view id) {
  auto job = TRY(export_job_by_id(jobs, id));
  {
    std::lock_guard data(job->data_lock);
    // The payload must be exactly complete. Once the worker has taken it, the size no longer
    // matches and a second start answers "incomplete".
    if (job->data.size() != job->data_bytes) return base::make_error("incomplete");
  }
  std::lock_guard state(job->state_lock);
  if (!std::holds_alternative<Receiving>(job->state)) return base::make_error("state");
  // Set under `state_lock`, so a later prepare sees Running and answers "busy".
  job->state = Running{};
  return job;
}

base::Result<shell::Json> backup_export_status(BackupJobs& jobs, std::string_view id) {
  auto job = TRY(export_job_by_id(jobs, id));
  return export_status(*job);
}

}  // namespace backup_archive
