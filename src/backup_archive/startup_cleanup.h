#pragma once
// Once per process, at start-up: removes what interrupted backups left behind (the import's
// staging root and the export's partial archive named by its pending record) and reports each
// action as a performance-log line.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "data_backup/file_system.h"

namespace backup_archive {

// The report lines, in the order of the actions. `export_dir` is the Downloads folder as it
// resolves now: a pending record naming a file anywhere else is treated as invalid, and the file
// it names is left alone.
std::vector<std::string> cleanup_backup_leftovers(data_backup::FileSystem& fs, const std::filesystem::path& assets_dir,
                                                  const std::optional<std::filesystem::path>& export_dir);

// Runs the clean-up and writes its lines to the performance log.
void log_startup_cleanup(data_backup::FileSystem& fs, const std::filesystem::path& assets_dir,
                         const std::optional<std::filesystem::path>& export_dir);

}  // namespace backup_archive
