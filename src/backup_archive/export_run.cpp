/*
 * Runs one backup export, from a received job to a named archive in the export folder.
 * export_worker unpacks the job into an ExportContext and hands it to run_export. run_export
 * checks every listed stored file, hashes the usable ones on worker threads, gathers thumbnails,
 * and builds and validates the manifest and entry plan before it changes anything on disk. It then
 * checks free space, durably writes a pending record naming the partial file, and calls
 * write_archive, which writes, syncs and reads back that file before renaming it. The context's
 * done and total atomics are progress counters shared with the job, and the outcome is stored in
 * the job under its state lock.
 */
#include "backup_archive/export_run.h"

#include <chrono>
#include <map>
#include <set>
#include <system_error>
#include <thread>

#include "backup_archive/archive_reader.h"
#include "backup_archive/archive_writer.h"
#include "backup_archive/entry_plan.h"
#include "backup_archive/entry_writing.h"
#include "backup_archive/read_back_check.h"
#include "backup_archive/webp_signature.h"
#include "backup_archive/worker_threads.h"
#include "file_system/write_file_atomic.h"
#include "perf_diag/log_file.h"
#include "shell/local_data_folder.h"
#include "tray_assets/asset_names.h"
#include "tray_assets/store_layout.h"

namespace backup_archive {
namespace {

using file_system::FileInfo;
using file_system::FileSystem;
using file_system::FileType;
using file_system::IoError;
using file_system::IoErrorKind;
using file_system::IoResult;
using std::filesystem::path;

// Builds a failure with no per-file problems. need_bytes is only set for disk-space failures, by
// run_export's free-space check and by export_failure_from_write.
ExportFailure failure(std::string code, std::string detail = {}, std::uint64_t need_bytes = 0) {
  return ExportFailure{std::move(code), {}, need_bytes, std::move(detail)};
}

// Every file-system error becomes code "io", with a detail naming the stage (such as "create",
// "sync" or "rename") and the error kind, as io_error_code renders them.
ExportFailure io_failure(std::string_view stage, const IoError& error) {
  return failure("io", file_system::io_error_code(stage, error));
}

// One listed file (repeats dropped): a problem found before hashing, or its hash.
struct ListedFile {
  // Points into context.assets, which stays unchanged for the whole run.
  const ExportAsset* asset;
  // The id parsed from the name. Hashing must give a SHA-256 hex whose first 32 characters equal
  // it.
  std::string id;
  // A static problem text ("missing", "corrupt" or "too-large"). Null means the file still goes on
  // to hashing.
  const char* problem;
  // Set by hash_listed_files only for items whose problem is null.
  std::optional<IoResult<FileHash>> hashed;
};

// Hashes every listed file without a problem, several at once: hashing is most of an export's
// work, and each file is still read once, in 1 MiB blocks.
void hash_listed_files(FileSystem& fs, const path& assets_dir, std::vector<ListedFile>& listed,
                       std::atomic<std::uint64_t>& done) {
  // A shared cursor: each worker claims the next index with an atomic increment. Each item is
  // therefore hashed by exactly one worker, and workers write only their own item without a lock.
  std::atomic<std::size_t> next{0};
  run_on_workers(backup_worker_count(), [&] {
    for (std::size_t i = next++; i < listed.size(); i = next++)
      if (!listed[i].problem) listed[i].hashed = hash_archive_file(fs, backup_asset_path(assets_dir, listed[i].asset->name), &done);
  });
}

// A requested thumbnail read whole when it is a plain WebP file of at most 4 MiB; none otherwise.
std::optional<std::string> read_thumbnail(FileSystem& fs, const path& file) {
  // Metadata comes first, so a directory, a missing file or one over kMaxThumbBytes is refused
  // without reading a byte.
  auto info = fs.metadata(file);
  if (!info.ok() || info.value().type != FileType::regular || info.value().size > kMaxThumbBytes) return std::nullopt;
  auto opened = fs.open_read(file);
  if (!opened.ok()) return std::nullopt;
  std::string bytes;
  char buffer[65536];
  for (;;) {
    auto got = opened.value()->read(buffer, sizeof buffer);
    if (!got.ok()) return std::nullopt;
    if (got.value() == 0) break;
    bytes.append(buffer, got.value());
    // The file can grow after the metadata check, so the limit is checked again while reading. A
    // file of 4 MiB plus one byte stops as soon as the bytes read pass the limit.
    if (bytes.size() > kMaxThumbBytes) return std::nullopt;
  }
  // Only bytes with a WebP signature are kept. For example, PNG bytes stored under the thumbnail
  // name are skipped.
  if (!is_webp(bytes)) return std::nullopt;
  return bytes;
}

// The self-check: the partial file read back and proved (read_back_check.h).
ArchiveResult<void> verify_written(ExportContext& context, const path& partial, std::uint64_t archive_bytes,
                             const Manifest& written) {
  FileSystem& fs = context.file_system;
  auto info = fs.metadata(partial);
  if (!info.ok()) return archive_write_error(info.error());
  // The length on disk must match the planned archive_bytes before the full read-back runs.
  if (info.value().size != archive_bytes) return ArchiveError::invalid("self-verify-length");
  if (info.value().size >= 0xFFFFFFFFull) return ArchiveError::limit("archive-size");
  if (info.value().size <= 97) return ArchiveError::invalid("length");
  auto opened = fs.open_read(partial);
  if (!opened.ok()) return archive_write_error(opened.error());
  // Reads the whole archive back on worker threads, adding to context.done. A read error is
  // returned as this function's result, and run_export reports it as "self-verify:".
  auto read = TRY(check_archive_file(*opened.value(), archive_bytes, context.done, backup_worker_count()));
  // The manifest parsed back from disk must equal the one written, not just be valid.
  if (!(read.manifest == written)) return ArchiveError::invalid("self-verify-manifest");
  return {};
}

// n == 1 gives the plain ".zip" name and n == 3 gives " (3).zip"; no name carries "(1)".
std::string final_name(const std::string& file_date, int n) {
  std::string name = "ombrelute-backup-" + file_date;
  return n == 1 ? name + ".zip" : name + " (" + std::to_string(n) + ").zip";
}

// What write_archive hands back. partial_created tells run_export whether a partial file exists
// that it must remove.
struct WriteOutcome {
  std::variant<std::string, ExportFailure> result;  // the final file name, or the failure
  bool partial_created = false;
};

WriteOutcome write_archive(ExportContext& context, const Manifest& manifest, const std::string& manifest_json,
                           const EntryPlan& plan, const std::map<std::string, std::uint32_t>& crcs,
                           std::uint64_t archive_bytes, const path& partial) {
  FileSystem& fs = context.file_system;
  // When creation fails nothing was made, so partial_created is false and run_export removes only
  // the record.
  auto created = fs.create_new_file(partial);
  if (!created.ok()) return {io_failure("create", created.error()), false};
  file_system::WritableFile& file = *created.value();
  ArchiveWriter writer(file);

  // The writer pulls each entry's bytes from these sources. crcs supplies each asset entry's
  // CRC-32 from the hashing pass.
  EntrySources sources{manifest_json, context.payload, crcs, fs, context.assets_dir};
  // A failing entry names its source file, so a stored file that changed since hashing becomes
  // that file's "corrupt" problem.
  if (auto failed = write_planned_entries(writer, plan, sources, context.done, backup_worker_count()))
    return {export_failure_from_write(failed->error, failed->source_name, archive_bytes), true};
  if (auto refused = writer.finish_archive(); !refused.ok())
    return {export_failure_from_write(refused.error(), "", archive_bytes), true};
  std::uint64_t total = context.total.load();
  // Progress is rewound so that the read-back fills the last archive_bytes of total. run_export
  // set total to done plus twice archive_bytes: one share for writing, one for reading back.
  context.done = total > archive_bytes ? total - archive_bytes : 0;
  // The writer leaves nothing buffered after finish_archive. The sync carries the bytes to the disk
  // while the read-back check reads them: neither changes them, and the archive takes its name
  // only when both have succeeded (a failed sync is reported first).
  std::optional<IoResult<void>> synced;
  std::thread syncer;
  // If no thread can be started, the sync runs here on this thread before the check.
  try {
    // synced is written only by this thread and read only after the join, so the join orders the
    // two.
    syncer = std::thread([&] { synced.emplace(file.sync()); });
  } catch (const std::system_error&) {
    synced.emplace(file.sync());
  }
  ArchiveResult<void> refused = verify_written(context, partial, archive_bytes, manifest);
  if (syncer.joinable()) syncer.join();
  if (!synced->ok()) return {io_failure("sync", synced->error()), true};
  // The file is closed only after a good sync. A close failure is reported as "flush".
  if (auto closed = file.close(); !closed.ok()) return {io_failure("flush", closed.error()), true};
  if (!refused.ok()) return {failure("io", "self-verify:" + render_archive_error(refused.error())), true};

  // Tries numbers 1 to 999. A name that already exists is skipped, and rename_no_replace also
  // refuses a name that appeared between the check and the rename.
  for (int n = 1; n <= 999; ++n) {
    path candidate = context.export_dir / final_name(context.file_date, n);
    if (fs.metadata(candidate).ok()) continue;
    auto renamed = fs.rename_no_replace(partial, candidate);
    if (renamed.ok()) {
      // The new name must survive a power loss like the bytes did.
      (void)fs.sync_dir(context.export_dir);
      // The directory sync's result is ignored: the archive is already complete under its final
      // name.
      return {candidate.filename().string(), false};
    }
    // Another file took this name in the meantime, so the next number is tried.
    if (renamed.error().kind == IoErrorKind::AlreadyExists) continue;
    return {io_failure("rename", renamed.error()), true};
  }
  // All 999 names are taken. The partial file is flagged as created so that run_export removes it.
  return {failure("io", "no-free-name"), true};
}

}  // namespace

// Each block feeds both SHA-256 and CRC-32, so one read gives both the manifest hash and the zip
// CRC. The size is the count of bytes actually read, not the metadata size.
IoResult<FileHash> hash_archive_file(FileSystem& fs, const path& file, std::atomic<std::uint64_t>* progress) {
  auto opened = TRY(fs.open_read(file));
  Sha256 sha;
  Crc32 crc;
  std::uint64_t size = 0;
  // One buffer of kReadBlockBytes per call, reused for every block.
  std::string block(kReadBlockBytes, '\0');
  for (;;) {
    auto got = TRY(opened->read(block.data(), block.size()));
    if (got == 0) break;
    std::string_view piece = std::string_view(block).substr(0, got);
    sha.update(piece);
    crc.update(piece);
    size += piece.size();
    if (progress) *progress += piece.size();
  }
  return FileHash{sha256_hex(sha.finish()), size, crc.value()};
}

ExportOutcome run_export(ExportContext& context) {
  FileSystem& fs = context.file_system;
  // Refused before any file-system call. The tests show that an empty id, a 41-character id and an
  // uppercase id all fail here.
  if (!is_file_date(context.file_date) || !is_job_id(context.id)) return failure("io", "bad-args");

  // Requests are keyed by the 32-character id prefix. A request on any name with that id asks for
  // the id's single thumbnail.
  std::set<std::string> thumb_requests;
  for (const ExportAsset& asset : context.assets)
    if (asset.thumb && tray_assets::parse_asset_name(asset.name)) thumb_requests.insert(asset.name.substr(0, 32));

  // A first estimate of total: the payload plus the on-disk size of every listed file, with
  // repeats counted again. It is at least 1, so a done/total ratio never divides by zero; it is
  // replaced after planning.
  std::uint64_t first_total = context.payload.size();
  for (const ExportAsset& asset : context.assets) {
    if (!tray_assets::parse_asset_name(asset.name)) continue;
    if (auto info = fs.metadata(backup_asset_path(context.assets_dir, asset.name)); info.ok())
      first_total += info.value().size;
  }
  context.total = std::max<std::uint64_t>(1, first_total);

  // The checks up to hashing, in list order; then every file that passed them is hashed, several
  // at once; then the outcomes are taken in list order again.
  std::vector<ListedFile> listed;
  std::set<std::string> seen;
  for (const ExportAsset& asset : context.assets) {
    // A repeated name is dropped, and the first occurrence keeps its place in the list.
    if (!seen.insert(asset.name).second) continue;
    ListedFile& item = listed.emplace_back(ListedFile{&asset, {}, nullptr, std::nullopt});
    auto parsed = tray_assets::parse_asset_name(asset.name);
    // A name that doesn't parse, such as "../../etc/passwd" or a wrong-case extension, is
    // "missing" and never reaches the file system.
    if (!parsed) {
      item.problem = "missing";
      continue;
    }
    item.id = parsed->id;
    auto info = fs.metadata(backup_asset_path(context.assets_dir, asset.name));
    // Only NotFound counts as missing. Any other metadata error, a non-regular file (a symbolic
    // link in the real-file test) or an empty file is corrupt.
    if (!info.ok()) item.problem = info.error().kind == IoErrorKind::NotFound ? "missing" : "corrupt";
    else if (info.value().type != FileType::regular || info.value().size == 0) item.problem = "corrupt";
    else if (info.value().size > kMaxAssetBytes) item.problem = "too-large";
  }
  // Hashing adds each block read to context.done.
  hash_listed_files(fs, context.assets_dir, listed, context.done);

  std::vector<AssetProblem> problems;
  std::vector<AssetEntry> entries;
  std::map<std::string, std::uint32_t> crcs;
  std::set<std::string> thumbs_taken;
  std::uint64_t thumbs_skipped = 0;
  for (ListedFile& item : listed) {
    const std::string& name = item.asset->name;
    // A file is also corrupt when hashing failed, when its SHA-256 doesn't start with the id in
    // its name, or when the bytes read are empty or over the limit even though metadata passed.
    if (!item.problem && (!item.hashed->ok() || item.hashed->value().sha256.compare(0, 32, item.id) != 0 ||
                          item.hashed->value().size == 0 || item.hashed->value().size > kMaxAssetBytes))
      item.problem = "corrupt";
    // Problems are collected rather than returned at once, so the failure lists every bad file in
    // list order.
    if (item.problem) {
      problems.push_back({name, item.problem});
      continue;
    }
    const FileHash& hashed = item.hashed->value();
    // Keyed by the archive entry name, which is the key the writer looks the CRC up by.
    crcs[asset_entry_name(name)] = hashed.crc32;
    AssetEntry entry{name, hashed.size, hashed.sha256, std::nullopt};
    // Only the first usable file of an id gets the thumbnail. A later name with the same id, such
    // as a .jpg of the same content, gets none and is not counted as skipped.
    if (thumb_requests.contains(item.id) && !thumbs_taken.contains(item.id)) {
      std::string thumb_name = tray_assets::thumbnail_name(item.id);
      if (auto thumb = read_thumbnail(fs, backup_asset_path(context.assets_dir, thumb_name))) {
        entry.thumb = FileSum{thumb->size(), sha256_hex_of(*thumb)};
        crcs[asset_entry_name(thumb_name)] = Crc32::of(*thumb);
        context.done += thumb->size();
        thumbs_taken.insert(item.id);
      } else {
        ++thumbs_skipped;
      }
    }
    entries.push_back(std::move(entry));
  }
  // Nothing at all is written when any listed file has a problem.
  if (!problems.empty()) return ExportFailure{"assets", std::move(problems), 0, ""};

  Manifest manifest;
  manifest.created_at = context.created_at;
  manifest.app_version = context.app_version;
  manifest.data = FileSum{context.payload.size(), sha256_hex_of(context.payload)};
  context.done += context.payload.size();
  manifest.assets = std::move(entries);
  // A manifest over a limit becomes a "limit" failure; any other refusal becomes "io".
  if (auto refused = validate_manifest(manifest); !refused.ok()) {
    if (refused.error().kind == ArchiveError::Kind::Limit) return failure("limit", refused.error().detail);
    return failure("io", render_archive_error(refused.error()));
  }
  std::string manifest_json = manifest_text(manifest);
  if (manifest_json.size() > kMaxManifestBytes) return failure("limit", "manifest");
  // The plan fixes every entry's layout, so the exact archive size is known before writing.
  EntryPlan plan = build_entry_plan(manifest, manifest_json.size());
  auto size = archive_size(plan);
  if (!size.ok()) return failure("limit", render_archive_error(size.error()));
  std::uint64_t archive_bytes = size.value();

  // With no query, or a query that fails, the free-space check is skipped.
  if (auto free = context.free_space ? context.free_space(context.export_dir) : std::nullopt) {
    std::uint64_t need = 0;
    // need is the archive size plus kFreeSpaceReserve, held at UINT64_MAX on overflow. need_bytes
    // reports the shortfall: 1 when free is one byte under need.
    if (__builtin_add_overflow(archive_bytes, kFreeSpaceReserve, &need)) need = UINT64_MAX;
    if (*free < need) return failure("disk-space", "", need - *free);
  }
  // From here on, total covers writing the archive once and reading it back once, on top of the
  // work already done.
  context.total = context.done.load() + 2 * archive_bytes;

  if (auto made = file_system::create_dirs_durably(fs, context.export_dir); !made.ok()) return io_failure("mkdir", made.error());
  // The partial name carries the job id and ends in ".partial-<id>", so it never matches a final
  // backup name.
  path partial = context.export_dir / ("ombrelute-backup-" + context.file_date + ".zip.partial-" + context.id);
  path record = context.assets_dir / std::string(kPendingExportRecord);
  shell::Json pending = shell::Json::object();
  pending["path"] = partial.string();
  // The record naming the partial file is written before that file exists. After a crash, a
  // partial file is therefore always found together with its record.
  if (auto written = file_system::write_file_atomic(fs, record, shell::to_json_text(pending)); !written.ok())
    return io_failure("record", written.error());

  WriteOutcome outcome = write_archive(context, manifest, manifest_json, plan, crcs, archive_bytes, partial);
  // The partial file is removed on every failure that created it, and the record on every outcome.
  // Both removals ignore errors.
  if (outcome.partial_created) (void)fs.remove_file(partial);
  (void)fs.remove_file(record);
  if (auto* failed = std::get_if<ExportFailure>(&outcome.result)) return std::move(*failed);

  ExportResult result;
  result.file_name = std::get<std::string>(outcome.result);
  result.bytes = archive_bytes;
  result.originals = manifest.assets.size();
  // Counts only entries that actually got a thumbnail.
  for (const AssetEntry& asset : manifest.assets) result.thumbs += asset.thumb ? 1 : 0;
  result.thumbs_skipped = thumbs_skipped;
  return result;
}

// Adapts the tray store's free-space answer to FreeSpaceQuery: none when the amount is unknown.
std::optional<std::uint64_t> folder_free_space(FileSystem& file_system, const path& folder) {
  auto free = tray_assets::query_free_space(file_system, folder);
  if (!free.known) return std::nullopt;
  return free.bytes;
}

std::variant<path, std::string> export_directory() {
  auto downloads = shell::download_folder();
  if (!downloads.ok()) return downloads.error();
  return downloads.value();
}

ExportFailure export_failure_from_write(const ArchiveError& error, const std::string& source_name, std::uint64_t archive_bytes) {
  switch (error.kind) {
    case ArchiveError::Kind::Limit: return failure("limit", error.detail);
    // A Changed error carries no file name, so the failing entry's source_name becomes the one
    // problem.
    case ArchiveError::Kind::Changed: return ExportFailure{"assets", {{source_name, "corrupt"}}, 0, "changed"};
    case ArchiveError::Kind::Io:
      // Only an Io error with detail "disk-full" becomes disk-space, asking for the whole archive
      // size. Every other Io error falls through to "io".
      if (error.detail == "disk-full") return failure("disk-space", "disk-full", archive_bytes);
      break;
    default: break;
  }
  return failure("io", render_archive_error(error));
}

void export_worker(ExportJob& job, const ExportEnvironment& environment) {
  auto started = std::chrono::steady_clock::now();
  ExportOutcome outcome;
  // Missing environment is reported as a failure before the job's data is touched.
  if (!environment.assets_dir) {
    outcome = failure("io", "tray assets dir unavailable");
  } else if (auto* error = std::get_if<std::string>(&environment.export_dir)) {
    outcome = failure("io", *error);
  } else {
    std::string payload;
    {
      // The payload is moved out under data_lock, leaving the job's data empty.
      std::lock_guard lock(job.data_lock);
      payload.swap(job.data);
    }
    // A clock set before the epoch gives created_at 0 rather than a wrapped unsigned value.
    auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    ExportContext context{job.id,
                          job.assets,
                          job.file_date,
                          std::move(payload),
                          *environment.assets_dir,
                          std::get<path>(environment.export_dir),
                          since_epoch.count() < 0
                              ? 0
                              : static_cast<std::uint64_t>(
                                    std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count()),
                          environment.app_version,
                          environment.free_space,
                          job.done,
                          job.total,
                          environment.file_system};
    outcome = run_export(context);
  }
  auto elapsed_ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
  if (auto* result = std::get_if<ExportResult>(&outcome)) {
    perf_diag::perf_line("backup-export ok bytes=" + std::to_string(result->bytes) + " originals=" +
                         std::to_string(result->originals) + " thumbs=" + std::to_string(result->thumbs) +
                         " thumbs-skipped=" + std::to_string(result->thumbs_skipped) + " ms=" + std::to_string(elapsed_ms));
  } else {
    const ExportFailure& failed = std::get<ExportFailure>(outcome);
    perf_diag::perf_line("backup-export fail code=" + failed.code + " problems=" + std::to_string(failed.problems.size()) +
                         " detail=" + failed.detail + " ms=" + std::to_string(elapsed_ms));
  }
  // The state changes only after the perf line is written, and under state_lock, so a reader who
  // sees done or failed finds the log line already there.
  std::lock_guard lock(job.state_lock);
  if (auto* result = std::get_if<ExportResult>(&outcome)) job.state = std::move(*result);
  else job.state = std::move(std::get<ExportFailure>(outcome));
}

}  // namespace backup_archive
