/*
 * Keeps at most one import job in BackupJobs, guarded by import_lock. A job goes through begin,
 * chunks fed in order through an ArchiveReader into its StagingSink, and finish, which builds a
 * report comparing the archive with the local store. A command claims the job under the lock by
 * setting busy, works without the lock, and releases it. Ending a busy job (cancel or a new begin)
 * only empties the slot, and the staging folder is then removed by the command's release. Any
 * chunk or finish failure ends the job and removes its staging.
 */
#include "backup_archive/import_job.h"

#include <set>

#include "backup_archive/guarded_removal.h"
#include "perf_diag/log_file.h"
#include "tray_assets/asset_uploads.h"
#include "tray_assets/store_layout.h"

namespace backup_archive {

using base::make_error;

namespace {

std::string removal_text(const file_system::IoResult<void>& removed) {
  // Gives "ok", or a remove-stage error code, for log lines.
  return removed.ok() ? "ok" : file_system::io_error_code("remove", removed.error());
}

// Takes the job out of the slot and removes its staging folder (lock held). A busy job's folder is
// removed by the command working on it, once it is done with it.
file_system::IoResult<void> end_job(BackupJobs& jobs) {
  std::shared_ptr<ImportJob> job = std::move(jobs.import_job);
  jobs.import_job.reset();
  // A busy job's removal is left to release_import_job, so success is reported here.
  if (!job || job->busy) return {};
  return remove_dir_guarded(job->sink.file_system(), job->sink.staging_dir);
}

shell::Json span_json(const EntrySpan& span) {
  shell::Json json = shell::Json::object();
  json["offset"] = span.offset;
  json["bytes"] = span.bytes;
  json["sha256"] = span.sha256;
  return json;
}

ArchiveResult<shell::Json> finish_import(ImportJob& job) {
  if (!job.reader) return ArchiveError::invalid("state");
  // The reader is taken out before finishing, so the job has no reader even if finish fails. Later
  // chunks or a second finish answer "state".
  ArchiveReader reader = std::move(*job.reader);
  job.reader.reset();
  auto read = TRY(reader.finish());
  StagingSink& sink = job.sink;
  const Manifest& manifest = read.manifest;
  // Ids the sink has not recorded while feeding get a record built from the local thumbnail as
  // probed now.
  for (const AssetEntry& asset : manifest.assets) {
    std::string id = asset.name.substr(0, 32);
    if (sink.thumb_records.contains(id)) continue;
    sink.thumb_records[id] = thumb_record_of(
        id, local_thumb_state(sink.file_system(), backup_asset_path(sink.assets_dir, thumb_file_name(id))), std::nullopt);
  }
  // Checked after the records are filled, so it fails the finish without marking the job finished.
  if (!sink.data_span) return ArchiveError::invalid("no-data");

  shell::Json assets = shell::Json::array();
  for (const AssetEntry& asset : manifest.assets) {
    shell::Json item = shell::Json::object();
    item["name"] = asset.name;
    auto offset = sink.asset_offsets.find(asset.name);
    // An asset with no recorded offset reports 0.
    item["offset"] = offset == sink.asset_offsets.end() ? 0 : offset->second;
    item["bytes"] = asset.bytes;
    auto record = sink.asset_records.find(asset.name);
    // An asset with no staging record is reported as corrupt.
    item["local"] = local_asset_state_name(record == sink.asset_records.end() ? LocalAssetState::corrupt : record->second.local);
    assets.push_back(std::move(item));
  }
  shell::Json thumbs = shell::Json::array();
  std::set<std::string> seen;
  for (const AssetEntry& asset : manifest.assets) {
    std::string id = asset.name.substr(0, 32);
    // Several asset names can share the same first 32 characters, and only one thumb entry is
    // listed per id. at() finds each id because the loop above gave every one a record.
    if (!seen.insert(id).second) continue;
    const ThumbStageRecord& record = sink.thumb_records.at(id);
    shell::Json item = shell::Json::object();
    item["id"] = id;
    item["local"] = thumb_local_state_name(record.local);
    item["zip"] = record.zip ? span_json(*record.zip) : shell::Json(nullptr);
    item["zipStaged"] = record.zip_staged;
    thumbs.push_back(std::move(item));
  }
  shell::Json report = shell::Json::object();
  report["data"] = span_json(*sink.data_span);
  report["assets"] = std::move(assets);
  report["thumbs"] = std::move(thumbs);
  report["stagedFiles"] = sink.staged_files;
  report["stagedBytes"] = sink.staged_bytes;
  // Set only on success; commit and the thumbnail calls require it.
  job.finished = std::move(read);
  return report;
}

void log_checked(const shell::Json& report) {
  std::uint64_t counts[4] = {};  // ok, missing, corrupt
  std::uint64_t thumb_counts[4] = {};  // same, missing, bad, differs
  for (const auto& asset : report["assets"]) {
    std::string local = asset["local"].get<std::string>();
    // Any asset state other than ok or missing is counted as corrupt, and any thumb state not
    // matched below is counted as differs.
    ++counts[local == "ok" ? 0 : local == "missing" ? 1 : 2];
  }
  for (const auto& thumb : report["thumbs"]) {
    std::string local = thumb["local"].get<std::string>();
    ++thumb_counts[local == "same" ? 0 : local == "missing" ? 1 : local == "bad" ? 2 : 3];
  }
  perf_diag::perf_line("backup-import checked assets=" + std::to_string(report["assets"].size()) +
                       " ok=" + std::to_string(counts[0]) + " missing=" + std::to_string(counts[1]) +
                       " corrupt=" + std::to_string(counts[2]) + " thumbs-same=" + std::to_string(thumb_counts[0]) +
                       " thumbs-missing=" + std::to_string(thumb_counts[1]) +
                       " thumbs-bad=" + std::to_string(thumb_counts[2]) +
                       " thumbs-differs=" + std::to_string(thumb_counts[3]) +
                       " staged-files=" + report["stagedFiles"].dump() + " staged-bytes=" + report["stagedBytes"].dump());
}

}  // namespace

ImportJob::ImportJob(std::string id, std::filesystem::path assets_dir, std::uint64_t total, FreeSpaceQuery free_space,
                     file_system::FileSystem& fs)
    : id(id),
      sink(assets_dir, assets_dir / std::string(kStagingRoot) / id, std::move(free_space), fs),
      reader(std::in_place, total),
      total(total) {}

ImportJob* import_job_by_id(BackupJobs& jobs, std::string_view id) {
  // Null when the slot is empty or holds a different job.
  if (!jobs.import_job || jobs.import_job->id != id) return nullptr;
  return jobs.import_job.get();
}

base::Result<std::shared_ptr<ImportJob>> claim_import_job(BackupJobs& jobs, std::string_view id) {
  // Callers hold import_lock. busy lets only one command work on the job at a time.
  if (!import_job_by_id(jobs, id)) return make_error("no-job");
  if (jobs.import_job->busy) return make_error("busy");
  jobs.import_job->busy = true;
  return jobs.import_job;
}

bool release_import_job(BackupJobs& jobs, const std::shared_ptr<ImportJob>& job) {
  // Callers hold import_lock. The return value says whether the job is still in the slot; if not,
  // it was ended while busy, so its staging folder is removed here.
  job->busy = false;
  if (jobs.import_job == job) return true;
  if (auto removed = remove_dir_guarded(job->sink.file_system(), job->sink.staging_dir); !removed.ok())
    perf_diag::perf_line("backup-import cleanup-fail " + removal_text(removed));
  return false;
}


ArchiveResult<void> begin_import(std::uint64_t total) {
  // Admits totals from 98 up to 4'294'967'294 bytes. For example, 97 answers "length" and
  // 4'294'967'295 answers "archive-size".
  if (total >= 4'294'967'295ULL) return ArchiveError::limit("archive-size");
  if (total <= 97) return ArchiveError::invalid("length");
  return {};
}

base::Result<std::string> backup_import_begin(BackupJobs& jobs, const std::optional<std::filesystem::path>& assets_dir,
                                               std::uint64_t total, FreeSpaceQuery free_space,
                                               file_system::FileSystem& fs) {
  if (!assets_dir) return make_error(std::string(tray_assets::kDirUnavailable));
  // Waits until the start-up removal of the staging root is done, so the new job's folder is not
  // created under a root still being removed.
  jobs.wait_for_startup_cleanup();
  std::lock_guard slot(jobs.import_lock);
  (void)end_job(jobs);
  if (auto admitted = begin_import(total); !admitted.ok()) return make_error(render_archive_error(admitted.error()));
  std::string id = new_job_id();
  jobs.import_job = std::make_shared<ImportJob>(id, *assets_dir, total, std::move(free_space), fs);
  return id;
}

void fail_import(BackupJobs& jobs, std::string_view stage, std::string_view code) {
  if (!jobs.import_job) return;
  std::string cleanup = removal_text(end_job(jobs));
  perf_diag::perf_line("backup-import fail stage=" + std::string(stage) + " code=" + std::string(code) +
                       " cleanup=" + cleanup);
}

// Returns the number of bytes received so far. Each chunk must start exactly where the last one
// ended: after 1000 bytes, only offset 1000 is accepted. A repeated or skipped chunk fails with
// "offset" and ends the job.
base::Result<std::uint64_t> backup_import_chunk(BackupJobs& jobs, std::string_view body,
                                                 const std::optional<std::string>& x_job,
                                                 const std::optional<std::string>& x_offset) {
  // These checks need no job, so they fail without touching the slot.
  if (body.empty() || body.size() > kMaxImportChunkBytes) return make_error("bad-chunk");
  std::optional<std::uint64_t> offset = x_offset ? tray_assets::parse_offset(*x_offset) : std::nullopt;
  if (!offset) return make_error("bad-offset");
  std::shared_ptr<ImportJob> job;
  {
    std::lock_guard slot(jobs.import_lock);
    job = TRY(claim_import_job(jobs, x_job.value_or("")));
  }
  // Staging writes and syncs happen without the slot's lock.
  ArchiveResult<void> failed;
  if (*offset != job->received) failed = ArchiveError::invalid("offset");
  else if (!job->reader) failed = ArchiveError::invalid("state");
  else failed = job->reader->feed(body, job->sink);
  // received advances only after the reader has taken the whole chunk.
  if (failed.ok()) job->received += body.size();

  std::lock_guard slot(jobs.import_lock);
  bool kept = release_import_job(jobs, job);
  if (!failed.ok()) {
    std::string code = render_archive_error(failed.error());
    // Only a job still in the slot is failed; otherwise fail_import would end a newer job begun
    // meanwhile.
    if (kept) fail_import(jobs, "chunk", code);
    return make_error(code);
  }
  return job->received;
}

base::Result<shell::Json> backup_import_finish(BackupJobs& jobs, std::string_view id) {
  std::shared_ptr<ImportJob> job;
  {
    std::lock_guard slot(jobs.import_lock);
    job = TRY(claim_import_job(jobs, id));
  }
  auto report = finish_import(*job);
  std::lock_guard slot(jobs.import_lock);
  bool kept = release_import_job(jobs, job);
  if (!report.ok()) {
    std::string code = render_archive_error(report.error());
    // A failed finish ends the job as a failed chunk does; the report is logged only on success.
    if (kept) fail_import(jobs, "finish", code);
    return make_error(code);
  }
  log_checked(report.value());
  return std::move(report).value();
}

void backup_import_cancel(BackupJobs& jobs, const std::optional<std::string>& id) {
  std::lock_guard slot(jobs.import_lock);
  // With no id, any current job is cancelled; with an id, only that job. If the job is busy, its
  // folder is removed later by the working command's release.
  if (!jobs.import_job || (id && jobs.import_job->id != *id)) return;
  if (auto removed = end_job(jobs); !removed.ok())
    perf_diag::perf_line("backup-import cleanup-fail " + removal_text(removed));
}

}  // namespace backup_archive
