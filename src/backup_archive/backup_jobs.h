#pragma once
// The jobs of the backup archive: the two slots that set-up registers, the export job with its
// states, progress and payload, and the records the export commands answer with.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "backup_archive/manifest.h"
#include "shell/json.h"
#include "base/result.h"

namespace backup_archive {

// One stored file that cannot go into the archive.
struct AssetProblem {
  std::string name;
  std::string problem;  // "missing", "corrupt" or "too-large"

  bool operator==(const AssetProblem&) const = default;
};

struct ExportResult {
  std::string file_name;
  std::uint64_t bytes = 0;
  std::uint64_t originals = 0;
  std::uint64_t thumbs = 0;
  std::uint64_t thumbs_skipped = 0;

  bool operator==(const ExportResult&) const = default;
};

struct ExportFailure {
  std::string code;  // "assets", "limit", "disk-space" or "io"
  std::vector<AssetProblem> problems;
  std::uint64_t need_bytes = 0;
  std::string detail;

  bool operator==(const ExportFailure&) const = default;
};

struct Receiving {};
struct Running {};
using JobState = std::variant<Receiving, Running, ExportResult, ExportFailure>;

// "receiving", "running", "done" or "failed".
std::string_view job_state_name(const JobState& state);

struct ExportJob {
  ExportJob(std::string id, std::vector<ExportAsset> assets, std::string file_date, std::uint64_t data_bytes);

  const std::string id;
  const std::vector<ExportAsset> assets;
  const std::string file_date;
  const std::uint64_t data_bytes;

  std::mutex data_lock;
  std::string data;  // guarded by data_lock; the worker takes it out when it starts

  // Progress in bytes; see the export run for how they move.
  std::atomic<std::uint64_t> done{0};
  std::atomic<std::uint64_t> total{0};

  std::mutex state_lock;
  JobState state = Receiving{};  // guarded by state_lock
};

struct ImportJob;

// An export and an import may run side by side, so each slot has its own lock. Lock order:
// a slot, then a job's state; a job's data and state locks are never held together.
struct BackupJobs {
  // The start-up clean-up removes what interrupted jobs left behind; a new job waits for it, so
  // the clean-up can never remove a new job's partial archive or staging folder.
  void startup_cleanup_started();
  void startup_cleanup_ended();
  void wait_for_startup_cleanup();

  std::mutex export_lock;
  std::shared_ptr<ExportJob> export_job;  // guarded by export_lock
  std::mutex import_lock;
  std::shared_ptr<ImportJob> import_job;  // guarded by import_lock

 private:
  std::mutex cleanup_lock_;
  std::condition_variable cleanup_ended_;
  bool cleanup_running_ = false;  // guarded by cleanup_lock_
};

// A fresh job id: the system time in nanoseconds, then a process-wide counter shared by export
// and import jobs, both in lower-case hexadecimal.
std::string new_job_id();

// True for ten characters shaped like "2026-04-23" (only the shape: a month of 13 passes).
bool is_file_date(std::string_view text);

// True for 1 to 40 lower-case hexadecimal digits: the shape of the ids `new_job_id` makes.
bool is_job_id(std::string_view text);

// The export slot's job when its id is exactly `id`, else "no-job".
base::Result<std::shared_ptr<ExportJob>> export_job_by_id(BackupJobs& jobs, std::string_view id);

// The status record of `backup_export_status`.
shell::Json export_status(ExportJob& job);

shell::Json to_json(const ExportResult& result);
shell::Json to_json(const ExportFailure& failure);

}  // namespace backup_archive
