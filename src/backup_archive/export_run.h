#pragma once
// The export run: turns a fully received export job into a verified archive in the Downloads
// folder. It checks and hashes every listed stored file, builds and validates the manifest,
// checks the limits and the free space, writes the archive under a partial name while a pending
// record names it, reads it back through the archive reader, and renames it to the first free
// "ombrelute-backup-<date>.zip" / " (N).zip" without ever replacing a file.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "backup_archive/archive_error.h"
#include "backup_archive/backup_jobs.h"
#include "backup_archive/local_copies.h"
#include "backup_archive/manifest.h"
#include "file_system/file_system.h"

namespace backup_archive {

inline constexpr std::string_view kPendingExportRecord = "backup-export-pending.json";
inline constexpr std::uint64_t kFreeSpaceReserve = 2'147'483'648;
inline constexpr std::size_t kReadBlockBytes = 1'048'576;

// Bytes free for the calling user on the volume of a folder; none when the query fails.
using FreeSpaceQuery = std::function<std::optional<std::uint64_t>(const std::filesystem::path&)>;

// The free-space query of the program: the folder's volume as `file_system` sees it.
std::optional<std::uint64_t> folder_free_space(file_system::FileSystem& file_system, const std::filesystem::path& folder);

// The folder an export is written to: the user's Downloads folder, or the resolver's error text.
std::variant<std::filesystem::path, std::string> export_directory();

struct ExportContext {
  std::string id;
  std::vector<ExportAsset> assets;
  std::string file_date;
  std::string payload;
  std::filesystem::path assets_dir;
  std::filesystem::path export_dir;
  std::uint64_t created_at = 0;
  std::string app_version;
  FreeSpaceQuery free_space;
  std::atomic<std::uint64_t>& done;
  std::atomic<std::uint64_t>& total;
  file_system::FileSystem& file_system;
};

using ExportOutcome = std::variant<ExportResult, ExportFailure>;

ExportOutcome run_export(ExportContext& context);

struct FileHash {
  std::string sha256;
  std::uint64_t size = 0;
  std::uint32_t crc32 = 0;
};

// The export failure of a writer error met while writing the entry of `source_name` (empty for
// the archive's end): a limit by its name, a changed file as that file's problem, a full disk as
// the whole archive's size still needed, anything else as "io" with the rendered error.
ExportFailure export_failure_from_write(const ArchiveError& error, const std::string& source_name,
                                        std::uint64_t archive_bytes);

// Reads the file in 1 MiB blocks, adding each block's length to `progress` when given.
file_system::IoResult<FileHash> hash_archive_file(file_system::FileSystem& file_system, const std::filesystem::path& path,
                                                 std::atomic<std::uint64_t>* progress = nullptr);

// What the export worker needs besides its job.
struct ExportEnvironment {
  std::optional<std::filesystem::path> assets_dir;
  // The Downloads folder, or the resolver's error text.
  std::variant<std::filesystem::path, std::string> export_dir;
  std::string app_version;
  FreeSpaceQuery free_space;
  file_system::FileSystem& file_system;
};

// Runs the job to its end: always leaves it done or failed, and writes one perf line.
void export_worker(ExportJob& job, const ExportEnvironment& environment);

}  // namespace backup_archive
