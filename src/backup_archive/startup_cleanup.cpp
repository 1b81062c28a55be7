#include "backup_archive/startup_cleanup.h"

#include "backup_archive/export_run.h"
#include "backup_archive/guarded_removal.h"
#include "backup_archive/import_job.h"
#include "perf_diag/log_file.h"
#include "shell/json.h"
#include "tray_assets/store_layout.h"

namespace backup_archive {

using data_backup::FileType;
using std::filesystem::path;

namespace {

constexpr std::uint64_t kMaxRecordBytes = 65'536;

bool is_partial_archive_name(const std::string& name) {
  return name.size() > 16 && name.starts_with("ombrelute-backup-") && name.find(".zip.partial-") != std::string::npos;
}

// The partial archive the record names, when the record is sound and names a partial archive
// directly inside the export folder.
std::optional<path> partial_named_by(const std::string& text, const std::optional<path>& export_dir) {
  auto parsed = shell::parse_json(text);
  if (!parsed.ok() || !parsed.value().is_object()) return std::nullopt;
  auto member = parsed.value().find("path");
  if (member == parsed.value().end() || !member->is_string()) return std::nullopt;
  path named(member->get<std::string>());
  if (!named.is_absolute() || !is_partial_archive_name(named.filename().string())) return std::nullopt;
  if (!export_dir || named.lexically_normal().parent_path() != export_dir->lexically_normal()) return std::nullopt;
  return named.lexically_normal();
}

}  // namespace

std::vector<std::string> cleanup_backup_leftovers(data_backup::FileSystem& fs, const path& assets_dir,
                                                  const std::optional<path>& export_dir) {
  std::vector<std::string> lines;
  path staging_root = assets_dir / std::string(kStagingRoot);
  if (fs.metadata(staging_root).ok()) {
    auto removed = remove_dir_guarded(fs, staging_root);
    lines.push_back(removed.ok() ? "backup-cleanup import-dir removed"
                                 : "backup-cleanup import-dir kept " + tray_assets::io_error_code("remove", removed.error()));
  }

  path record = assets_dir / std::string(kPendingExportRecord);
  // The export writes a path and nothing else; a record beyond 64 KiB is not one of ours.
  auto text = read_capped(fs, record, kMaxRecordBytes);
  if (!text.ok()) return lines;
  std::optional<path> partial;
  if (text.value().size() <= kMaxRecordBytes) partial = partial_named_by(text.value(), export_dir);
  if (partial) {
    if (auto info = fs.metadata(*partial); info.ok()) {
      if (info.value().type == FileType::directory || info.value().type == FileType::symlink) {
        lines.push_back("backup-cleanup export-partial not-file skipped");
      } else if (auto removed = fs.remove_file(*partial); removed.ok()) {
        lines.push_back("backup-cleanup export-partial removed");
      } else {
        lines.push_back("backup-cleanup export-partial kept " + tray_assets::io_error_code("remove", removed.error()));
        return lines;
      }
    }
  } else {
    lines.push_back("backup-cleanup export-record invalid");
  }
  (void)fs.remove_file(record);
  return lines;
}

void log_startup_cleanup(data_backup::FileSystem& fs, const path& assets_dir, const std::optional<path>& export_dir) {
  for (const std::string& line : cleanup_backup_leftovers(fs, assets_dir, export_dir)) perf_diag::perf_line(line);
}

}  // namespace backup_archive
