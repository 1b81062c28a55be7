/*
 * Holds the job registry of the backup archive: the export job's constructor, the names of its
 * states, the gate that makes new jobs wait for the start-up clean-up, job ids and file-date
 * checks, lookup of the export slot, and the JSON status record. The clean-up gate is a flag under
 * its own mutex with a condition variable. The clean-up calls started and then ended, and
 * wait_for_startup_cleanup blocks while the flag is set. export_status reads the state name,
 * result and error under the job's state_lock, so all three come from the same state.
 */
#include "backup_archive/backup_jobs.h"

#include <chrono>
#include <cstdio>

namespace backup_archive {

using shell::Json;

ExportJob::ExportJob(std::string id, std::vector<ExportAsset> assets, std::string file_date, std::uint64_t data_bytes)
    : id(std::move(id)), assets(std::move(assets)), file_date(std::move(file_date)), data_bytes(data_bytes) {
  // Reserving data_bytes up front means that appending up to that many payload bytes never
  // reallocates.
  data.reserve(data_bytes);
}

std::string_view job_state_name(const JobState& state) {
  // The cases follow the variant's order: Receiving, Running, ExportResult, ExportFailure.
  // Reordering the alternatives changes the names. The default covers index 3 and also a valueless
  // variant.
  switch (state.index()) {
    case 0: return "receiving";
    case 1: return "running";
    case 2: return "done";
    default: return "failed";
  }
}

void BackupJobs::startup_cleanup_started() {
  std::lock_guard guard(cleanup_lock_);
  cleanup_running_ = true;
}

void BackupJobs::startup_cleanup_ended() {
  {
    std::lock_guard guard(cleanup_lock_);
    cleanup_running_ = false;
  }
  // The notify comes after the lock is released, so woken waiters do not block straight away on
  // the mutex.
  cleanup_ended_.notify_all();
}

void BackupJobs::wait_for_startup_cleanup() {
  std::unique_lock guard(cleanup_lock_);
  // The predicate form checks the flag first, so the call returns at once if the clean-up never
  // started or has already ended, and it ignores spurious wake-ups.
  cleanup_ended_.wait(guard, [this] { return !cleanup_running_; });
}

std::string new_job_id() {
  static std::atomic<std::uint64_t> counter{0};
  auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  // A clock reading before the epoch gives 0, not a negative count that would print as a huge
  // unsigned value.
  auto nanoseconds = since_epoch.count() < 0
                         ? 0
                         : std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
  char text[40];
  // Both numbers are printed as hex and run together with no separator, for example 0x1a2b and
  // counter 3 give "1a2b3". The counter tells apart ids made within the same clock reading. At
  // most 32 digits plus the terminator fit in the buffer.
  std::snprintf(text, sizeof text, "%llx%llx", static_cast<unsigned long long>(nanoseconds),
                static_cast<unsigned long long>(counter.fetch_add(1)));
  return text;
}

bool is_job_id(std::string_view text) {
  // The limit of 40 matches the id buffer. Any run of lower-case hex passes, so this checks shape
  // only.
  if (text.empty() || text.size() > 40) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

bool is_file_date(std::string_view text) {
  if (text.size() != 10) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Positions 4 and 7 must be '-' and every other position a digit, as in "1234-56-78".
    bool dash = i == 4 || i == 7;
    if (dash ? text[i] != '-' : (text[i] < '0' || text[i] > '9')) return false;
  }
  return true;
}

base::Result<std::shared_ptr<ExportJob>> export_job_by_id(BackupJobs& jobs, std::string_view id) {
  // The shared_ptr is copied under the slot lock, so a concurrent replacement cannot race the
  // copy. The copy keeps the job alive even if the slot is cleared later.
  std::lock_guard lock(jobs.export_lock);
  if (jobs.export_job && jobs.export_job->id == id) return jobs.export_job;
  return base::make_error("no-job");
}

Json to_json(const ExportResult& result) {
  Json json = Json::object();
  json["fileName"] = result.file_name;
  json["bytes"] = result.bytes;
  json["originals"] = result.originals;
  json["thumbs"] = result.thumbs;
  json["thumbsSkipped"] = result.thumbs_skipped;
  return json;
}

Json to_json(const ExportFailure& failure) {
  Json problems = Json::array();
  for (const AssetProblem& problem : failure.problems) {
    Json entry = Json::object();
    entry["name"] = problem.name;
    entry["problem"] = problem.problem;
    problems.push_back(std::move(entry));
  }
  Json json = Json::object();
  json["code"] = failure.code;
  json["problems"] = std::move(problems);
  json["needBytes"] = failure.need_bytes;
  json["detail"] = failure.detail;
  return json;
}

Json export_status(ExportJob& job) {
  Json json = Json::object();
  std::lock_guard lock(job.state_lock);
  json["state"] = job_state_name(job.state);
  json["done"] = job.done.load();
  json["total"] = job.total.load();
  // Both "result" and "error" are always present and are null unless the state holds that
  // alternative.
  json["result"] = std::holds_alternative<ExportResult>(job.state) ? to_json(std::get<ExportResult>(job.state)) : Json(nullptr);
  json["error"] = std::holds_alternative<ExportFailure>(job.state) ? to_json(std::get<ExportFailure>(job.state)) : Json(nullptr);
  return json;
}

}  // namespace backup_archive
