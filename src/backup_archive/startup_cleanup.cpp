#include "backup_archive/startup_cleanup.h"

#include "backup_archive/backup_jobs.h"
#include "backup_archive/entry_plan.h"
#include "backup_archive/export_run.h"
#include "backup_archive/guarded_removal.h"
#include "backup_archive/import_job.h"
#include "backup_archive/zip_format.h"
#include "perf_diag/log_file.h"
#include "shell/json.h"
#include "tray_assets/store_layout.h"

namespace backup_archive {

using file_system::FileType;
using file_system::IoResult;
using std::filesystem::path;

namespace {

constexpr std::uint64_t kMaxRecordBytes = 65'536;

// "ombrelute-backup-" + the file date (YYYY-MM-DD) + ".zip.partial-" + the job id (1 to 40
// lower-case hex digits): the name the export gives its partial archive.
bool is_partial_archive_name(std::string_view name) {
  constexpr std::string_view kPrefix = "ombrelute-backup-";
  constexpr std::string_view kMiddle = ".zip.partial-";
  if (!name.starts_with(kPrefix)) return false;
  name.remove_prefix(kPrefix.size());
  if (name.size() < 10 || !is_file_date(name.substr(0, 10))) return false;
  name.remove_prefix(10);
  if (!name.starts_with(kMiddle)) return false;
  name.remove_prefix(kMiddle.size());
  return is_job_id(name);
}

// The partial archive the record names, when the record is sound and names a file of the
// partial archive's form by its full path.
std::optional<path> partial_named_by(const std::string& text) {
  auto parsed = shell::parse_json(text);
  if (!parsed.ok() || !parsed.value().is_object()) return std::nullopt;
  auto member = parsed.value().find("path");
  if (member == parsed.value().end() || !member->is_string()) return std::nullopt;
  path named = path(member->get<std::string>()).lexically_normal();
  if (!named.is_absolute() || !is_partial_archive_name(named.filename().string())) return std::nullopt;
  return named;
}

// The archive starts with the manifest entry's local header: its fixed fields and name are known.
// The bytes between (time, checksum, sizes) vary.
struct HeaderByte {
  std::size_t at;
  char value;
};

std::vector<HeaderByte> fixed_start_bytes() {
  std::string header;
  zip::put32(header, zip::kLocalSignature);
  zip::put16(header, zip::kVersion);
  zip::put16(header, 0);  // flags
  zip::put16(header, 0);  // method: stored
  std::vector<HeaderByte> fixed;
  for (std::size_t i = 0; i < header.size(); ++i) fixed.push_back({i, header[i]});
  std::string tail;
  zip::put16(tail, static_cast<std::uint16_t>(kManifestEntryName.size()));
  zip::put16(tail, 0);  // extra field length
  tail.append(kManifestEntryName);
  for (std::size_t i = 0; i < tail.size(); ++i) fixed.push_back({26 + i, tail[i]});
  return fixed;
}

// True when the file's first bytes are those the export writes first, or are not written yet (an
// empty file, or zeros where the buffered header had not reached the disk).
IoResult<bool> starts_as_our_archive(file_system::FileSystem& fs, const path& file) {
  auto opened = TRY(fs.open_read(file));
  const std::vector<HeaderByte> fixed = fixed_start_bytes();
  std::string start(fixed.back().at + 1, '\0');
  std::size_t got = 0;
  while (got < start.size()) {
    auto read = TRY(opened->read_at(got, start.data() + got, start.size() - got));
    if (read == 0) break;
    got += read;
  }
  start.resize(got);
  if (start.find_first_not_of('\0') == std::string::npos) return true;
  for (const HeaderByte& byte : fixed) {
    if (byte.at < start.size() && start[byte.at] != byte.value) return false;
  }
  return true;
}

}  // namespace

std::vector<std::string> cleanup_backup_leftovers(file_system::FileSystem& fs, const path& assets_dir) {
  std::vector<std::string> lines;
  path staging_root = assets_dir / std::string(kStagingRoot);
  if (fs.metadata(staging_root).ok()) {
    auto removed = remove_dir_guarded(fs, staging_root);
    lines.push_back(removed.ok() ? "backup-cleanup import-dir removed"
                                 : "backup-cleanup import-dir kept " + file_system::io_error_code("remove", removed.error()));
  }

  path record = assets_dir / std::string(kPendingExportRecord);
  // The export writes a path and nothing else; a record beyond 64 KiB is not one of ours.
  auto text = read_capped(fs, record, kMaxRecordBytes);
  if (!text.ok()) return lines;
  std::optional<path> partial;
  if (text.value().size() <= kMaxRecordBytes) partial = partial_named_by(text.value());
  if (!partial) {
    lines.push_back("backup-cleanup export-record invalid");
  } else if (auto info = fs.metadata(*partial); info.ok()) {
    if (info.value().type == FileType::directory || info.value().type == FileType::symlink) {
      lines.push_back("backup-cleanup export-partial not-file skipped");
    } else if (auto ours = starts_as_our_archive(fs, *partial); !ours.ok()) {
      // Unreadable now: kept, and so is the record, for the next start.
      lines.push_back("backup-cleanup export-partial kept " + file_system::io_error_code("remove", ours.error()));
      return lines;
    } else if (!ours.value()) {
      lines.push_back("backup-cleanup export-record invalid");
    } else if (auto removed = fs.remove_file(*partial); removed.ok()) {
      lines.push_back("backup-cleanup export-partial removed");
    } else {
      lines.push_back("backup-cleanup export-partial kept " + file_system::io_error_code("remove", removed.error()));
      return lines;
    }
  }
  (void)fs.remove_file(record);
  return lines;
}

void log_startup_cleanup(file_system::FileSystem& fs, const path& assets_dir) {
  for (const std::string& line : cleanup_backup_leftovers(fs, assets_dir)) perf_diag::perf_line(line);
}

}  // namespace backup_archive
