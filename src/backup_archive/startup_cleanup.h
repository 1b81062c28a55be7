#pragma once
// Once per process, at start-up: removes what interrupted backups left behind (the import's
// staging root and the export's partial archive named by its pending record) and reports each
// action as a performance-log line.

#include <filesystem>
#include <string>
#include <vector>

#include "file_system/file_system.h"

namespace backup_archive {

// The report lines, in the order of the actions. The partial archive the pending record names is
// removed wherever it lies (the Downloads folder may have moved since the export), but only when
// its name has the exact form the export gives it and its first bytes are what the export writes
// there (or not written yet); anything else makes the record invalid and is left alone.
std::vector<std::string> cleanup_backup_leftovers(file_system::FileSystem& fs, const std::filesystem::path& assets_dir);

// Runs the clean-up and writes its lines to the performance log.
void log_startup_cleanup(file_system::FileSystem& fs, const std::filesystem::path& assets_dir);

}  // namespace backup_archive
