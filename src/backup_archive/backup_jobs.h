#pragma once
// The two job slots of the backup archive, as set-up registers them.

#include <memory>
#include <mutex>

namespace backup_archive {

struct ExportJob;
struct ImportJob;

// An export and an import may run side by side, so each slot has its own lock.
struct BackupJobs {
  std::mutex export_lock;
  std::shared_ptr<ExportJob> export_job;  // guarded by export_lock
  std::mutex import_lock;
  std::shared_ptr<ImportJob> import_job;  // guarded by import_lock
};

}  // namespace backup_archive
