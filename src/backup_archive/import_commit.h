#pragma once
// What follows a finished import: looking at a local thumbnail that differs, staging a thumbnail
// of the page's own, and the commit that moves the staged files into the tray store after
// checking each target again, verifying every installed file.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backup_archive/backup_jobs.h"
#include "shell/json.h"
#include "base/result.h"

namespace backup_archive {

// The bytes of the local thumbnail of `id`, whose state at finish was "differs"; or "no-job",
// "state", "unknown-thumb", "not-differs", "too-large", "read:<kind>".
base::Result<std::string> backup_import_local_thumb(BackupJobs& jobs, std::string_view job, std::string_view id);

// Stages `body` as the thumbnail of `id`; or "no-job", "state", "unknown-thumb", "same",
// "invalid-thumb", "write:<kind>", "disk-full".
base::Result<void> backup_import_put_thumb(BackupJobs& jobs, std::string_view body,
                                            const std::optional<std::string>& x_job,
                                            const std::optional<std::string>& x_asset_id);

struct CommitResult {
  std::uint64_t added = 0;
  std::uint64_t repaired = 0;
  std::uint64_t thumbs_added = 0;
  std::uint64_t thumbs_repaired = 0;
  std::uint64_t kept = 0;

  bool operator==(const CommitResult&) const = default;
};

shell::Json to_json(const CommitResult& result);

// Installs the staged stored files still needed and the thumbnails of `thumbs`; or "no-job", or
// "commit:" and the error that stopped it ("state", "missing-staged", "target-dir", "mkdir:…",
// "rename:…", "disk-full", "verify", "unknown-thumb", "no-staged-thumb", "missing-staged-thumb",
// "thumb-changed", "verify-thumb").
base::Result<CommitResult> backup_import_commit(BackupJobs& jobs, std::string_view job,
                                                 const std::vector<std::string>& thumbs);

}  // namespace backup_archive
