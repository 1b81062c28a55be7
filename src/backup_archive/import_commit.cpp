/*
 * Serves the steps after an import's archive has been read: fetching a local thumbnail that
 * differs, uploading a replacement thumbnail into staging, and committing staged files into the
 * store. Each entry point goes through on_claimed_job, which marks the one import job busy under
 * the slot's lock, runs the work unlocked, and releases it. Commit installs the manifest's staged
 * asset files first, then the thumbnails the caller names. Each file is placed by a durable rename
 * and checked again where it lies. The first failure stops the commit and is logged with the
 * counts reached so far.
 */
#include "backup_archive/import_commit.h"

#include <set>

#include "backup_archive/import_job.h"
#include "backup_archive/local_copies.h"
#include "backup_archive/webp_signature.h"
#include "backup_archive/checksums.h"
#include "backup_archive/manifest.h"
#include "file_system/write_file_atomic.h"
#include "perf_diag/log_file.h"
#include "tray_assets/store_layout.h"

namespace backup_archive {

using file_system::FileSystem;
using file_system::FileType;
using base::make_error;
using std::filesystem::path;

namespace {


// The finished job's record of a thumbnail (the job claimed).
base::Result<ThumbStageRecord*> thumb_record(ImportJob& job, std::string_view id) {
  // job.finished is set only by a successful finish, which is also what completes the thumb
  // records, so any earlier call answers "state".
  if (!job.finished) return make_error("state");
  auto record = job.sink.thumb_records.find(std::string(id));
  if (record == job.sink.thumb_records.end()) return make_error("unknown-thumb");
  return &record->second;
}

// Runs `work` on the claimed job `id` without the slot's lock, so a cancel answers at once.
template <typename Work>
auto on_claimed_job(BackupJobs& jobs, std::string_view id, Work work) -> decltype(work(std::declval<ImportJob&>())) {
  std::shared_ptr<ImportJob> job;
  {
    // Claiming sets busy under the lock, so a second command on the same job gets "busy" until
    // this one releases it.
    std::lock_guard slot(jobs.import_lock);
    auto claimed = claim_import_job(jobs, id);
    // Re-wrapped so the claim's error fits whichever Result type `work` returns.
    if (!claimed.ok()) return make_error(claimed.error());
    job = std::move(claimed).value();
  }
  auto result = work(*job);
  std::lock_guard slot(jobs.import_lock);
  // If the job was ended while busy (cancelled, or replaced by a new begin), release removes its
  // staging folder here. Either way the work's result is returned unchanged.
  release_import_job(jobs, job);
  return result;
}

// A commit step: done, or the text of the failure that stopped the commit.
using Step = base::Result<void>;

Step io_step(std::string_view stage, const file_system::IoError& error) {
  // Prefixes the I/O error with the stage name, giving codes such as "mkdir:…" and "rename:…".
  return make_error(file_system::io_error_code(stage, error));
}

// Moves a staged file onto its target in the store, replacing what is there, and makes the move
// durable: the staged bytes were synced when they were written.
Step move_into_place(FileSystem& fs, const path& staged, const path& target) {
  if (auto made = file_system::create_dirs_durably(fs, target.parent_path()); !made.ok()) return io_step("mkdir", made.error());
  if (auto moved = fs.rename(staged, target); !moved.ok()) return io_step("rename", moved.error());
  // The parent folder is synced so the rename itself survives a crash; a failure here is reported
  // under the "rename" stage.
  if (auto synced = fs.sync_dir(target.parent_path()); !synced.ok()) return io_step("rename", synced.error());
  return {};
}

bool is_folder(FileSystem& fs, const path& target) {
  auto info = fs.metadata(target);
  // metadata does not follow links, so a link to a folder is not counted as a folder here.
  return info.ok() && info.value().type == FileType::directory;
}

bool is_regular_file(FileSystem& fs, const path& file) {
  auto info = fs.metadata(file);
  // A link or anything other than a plain file counts as not staged, even if it points at one.
  return info.ok() && info.value().type == FileType::regular;
}

Step commit_assets(ImportJob& job, CommitResult& result) {
  StagingSink& sink = job.sink;
  FileSystem& fs = sink.file_system();
  std::set<std::string> seen;
  for (const AssetEntry& asset : job.finished->manifest.assets) {
    // A name that appears more than once in the manifest is handled and counted only once.
    if (!seen.insert(asset.name).second) continue;
    auto record = sink.asset_records.find(asset.name);
    // Every manifest asset should have a record from staging; one without a record means the job's
    // state is inconsistent.
    if (record == sink.asset_records.end()) return make_error("state");
    // Assets with nothing staged are left alone and not counted.
    if (!record->second.staged) continue;
    path target = backup_asset_path(sink.assets_dir, asset.name);
    // The first 32 characters of the name are passed as the id to check against; a shorter name is
    // passed whole.
    std::string id = asset.name.substr(0, 32);
    // The store is probed again now, because it may have changed since finish. A file that became
    // valid in the meantime is kept, and the staged copy is not used.
    LocalAssetState now = local_asset_state(fs, target, id);
    if (now == LocalAssetState::ok) {
      ++result.kept;
      continue;
    }
    path staged = sink.staging_dir / asset.name;
    if (!is_regular_file(fs, staged)) return make_error("missing-staged");
    // A rename cannot replace a folder; say so rather than fail the same way on every try.
    if (is_folder(fs, target)) return make_error("target-dir");
    TRY(move_into_place(fs, staged, target));
    if (local_asset_state(fs, target, id) != LocalAssetState::ok) return make_error("verify");
    // Counted by the state before the move: missing gives added, and any other non-ok state (such
    // as corrupt) gives repaired.
    ++(now == LocalAssetState::missing ? result.added : result.repaired);
  }
  return {};
}

Step install_thumb(FileSystem& fs, const path& staged, const path& target, const std::string& sha256) {
  if (!is_regular_file(fs, staged)) return make_error("missing-staged-thumb");
  TRY(move_into_place(fs, staged, target));
  auto digest = sha256_of_file(fs, target);
  // The installed file is hashed after the rename. A read failure and a hash mismatch both answer
  // "verify-thumb".
  if (!digest.ok() || digest.value().sha256 != sha256) return make_error("verify-thumb");
  return {};
}

Step commit_thumbs(ImportJob& job, const std::vector<std::string>& thumbs, CommitResult& result) {
  StagingSink& sink = job.sink;
  FileSystem& fs = sink.file_system();
  std::set<std::string> seen;
  for (const std::string& id : thumbs) {
    // Only the ids the caller lists are installed, each at most once. A listed id needs both a
    // record and a staged hash, or the commit stops.
    if (!seen.insert(id).second) continue;
    auto found = sink.thumb_records.find(id);
    if (found == sink.thumb_records.end()) return make_error("unknown-thumb");
    const ThumbStageRecord& rec = found->second;
    if (!rec.staged_sha256) return make_error("no-staged-thumb");
    path target = backup_asset_path(sink.assets_dir, thumb_file_name(id));
    path staged = sink.staging_dir / thumb_file_name(id);
    ThumbProbe probe = local_thumb_state(fs, target);
    // Whether a local thumbnail existed at finish, as opposed to what the probe sees now.
    bool was_there = rec.local != ThumbLocalState::missing;
    // The checks run in order: absent now, then already equal to the staged bytes, then a folder
    // in the way, then unchanged since finish, then bad. Example: the thumbnail differed at finish
    // with hash X. If it still hashes to X, it is replaced. If it now hashes to some Y, it is
    // kept, unless the probe calls it bad.
    if (probe.kind == ThumbProbe::Kind::missing) {
      TRY(install_thumb(fs, staged, target, *rec.staged_sha256));
      ++result.thumbs_added;
    } else if (probe.sha256 && probe.sha256 == rec.staged_sha256) {
      ++result.kept;
    } else if (probe.not_a_file && is_folder(fs, target)) {
      return make_error("target-dir");
    } else if (was_there && ((rec.local_sha256 && probe.sha256 == rec.local_sha256) ||
                             // A link, or a file that could not be read at finish and still cannot:
                             // nothing of the user's can be lost by replacing it.
                             (rec.local_unreadable && !probe.sha256))) {
      TRY(install_thumb(fs, staged, target, *rec.staged_sha256));
      ++result.thumbs_repaired;
    } else if (probe.kind == ThumbProbe::Kind::bad) {
      // Bad now, but not the file seen at finish: the commit stops rather than overwrite a change
      // made since.
      return make_error("thumb-changed");
    } else {
      ++result.kept;
    }
  }
  return {};
}

std::string counts_text(const CommitResult& result) {
  // Feeds the log lines; after a failure it shows how far the commit got.
  return "added=" + std::to_string(result.added) + " repaired=" + std::to_string(result.repaired) +
         " thumbs-added=" + std::to_string(result.thumbs_added) +
         " thumbs-repaired=" + std::to_string(result.thumbs_repaired) + " kept=" + std::to_string(result.kept);
}

}  // namespace

base::Result<std::string> backup_import_local_thumb(BackupJobs& jobs, std::string_view job, std::string_view id) {
  return on_claimed_job(jobs, job, [id](ImportJob& claimed) -> base::Result<std::string> {
    ThumbStageRecord* record = TRY(thumb_record(claimed, id));
    // Only a thumbnail recorded as "differs" at finish may be read back.
    if (record->local != ThumbLocalState::differs) return make_error("not-differs");
    FileSystem& fs = claimed.sink.file_system();
    path file = backup_asset_path(claimed.sink.assets_dir, thumb_file_name(id));
    // The file's own metadata: a link put there since finish is not followed out of the store.
    auto info = fs.metadata(file);
    if (!info.ok()) return make_error(file_system::io_error_code("read", info.error()));
    if (info.value().type != FileType::regular)
      return make_error(file_system::io_error_code("read", file_system::IoError::other("not-file")));
    // The size is checked before reading and again on the bytes read, since the file can change
    // between the two calls.
    if (info.value().size > kMaxThumbBytes) return make_error("too-large");
    auto bytes = read_capped(fs, file, kMaxThumbBytes);
    if (!bytes.ok()) return make_error(file_system::io_error_code("read", bytes.error()));
    if (bytes.value().size() > kMaxThumbBytes) return make_error("too-large");
    return std::move(bytes).value();
  });
}

base::Result<void> backup_import_put_thumb(BackupJobs& jobs, std::string_view body,
                                            const std::optional<std::string>& x_job,
                                            const std::optional<std::string>& x_asset_id) {
  std::string id = x_asset_id.value_or("");
  return on_claimed_job(jobs, x_job.value_or(""), [&](ImportJob& claimed) -> base::Result<void> {
    ThumbStageRecord* record = TRY(thumb_record(claimed, id));
    // A thumbnail that matched at finish takes no upload. Only WebP bytes are staged.
    if (record->local == ThumbLocalState::same) return make_error("same");
    if (!is_webp(body)) return make_error("invalid-thumb");
    StagingSink& sink = claimed.sink;
    // Written atomically under the thumbnail's file name in staging, so a later upload for the
    // same id replaces an earlier one whole.
    if (auto written = file_system::write_file_atomic(sink.file_system(), sink.staging_dir / thumb_file_name(id), body);
        !written.ok())
      return make_error(file_system::io_error_code("write", written.error()));
    // The hash is recorded only after the write succeeds. Commit installs against it and verifies
    // the installed file by it.
    record->staged_sha256 = sha256_hex_of(body);
    return {};
  });
}

shell::Json to_json(const CommitResult& result) {
  shell::Json json = shell::Json::object();
  json["added"] = result.added;
  json["repaired"] = result.repaired;
  json["thumbsAdded"] = result.thumbs_added;
  json["thumbsRepaired"] = result.thumbs_repaired;
  json["kept"] = result.kept;
  return json;
}

base::Result<CommitResult> backup_import_commit(BackupJobs& jobs, std::string_view id,
                                                 const std::vector<std::string>& thumbs) {
  // The moves and syncs run without the slot's lock: a cancel meanwhile answers at once, and the
  // commit still completes (each file is moved and synced whole), then the job ends.
  return on_claimed_job(jobs, id, [&thumbs](ImportJob& job) -> base::Result<CommitResult> {
    CommitResult result;
    // Assets go before thumbnails. Each step runs only if the one before it succeeded, so the
    // counts in a failure log cover only completed work.
    Step failed = job.finished ? Step() : make_error("state");
    if (failed.ok()) failed = commit_assets(job, result);
    if (failed.ok()) failed = commit_thumbs(job, thumbs, result);
    if (!failed.ok()) {
      perf_diag::perf_line("backup-import commit-fail error=" + failed.error() + " " + counts_text(result));
      // Files already moved stay in the store; the error carries the "commit:" prefix and the
      // failing code.
      return make_error("commit:" + failed.error());
    }
    perf_diag::perf_line("backup-import commit " + counts_text(result));
    return result;
  });
}

}  // namespace backup_archive
