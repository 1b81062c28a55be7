#pragma once
// Writes the planned entries of one archive: the manifest and the payload in order through the
// writer's buffer, and every stored file and thumbnail placed at its known offset and filled on
// several threads at once, each from its source file in 1 MiB blocks, each entry's size, CRC-32
// and SHA-256 proved while its bytes pass. The outcome is the one writing the entries one after
// the other would give: the failure of the first failing entry in plan order.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "backup_archive/archive_writer.h"
#include "backup_archive/entry_plan.h"
#include "file_system/file_system.h"

namespace backup_archive {

struct EntrySources {
  std::string_view manifest_json;
  std::string_view payload;
  // The CRC-32 of every stored file's and thumbnail's entry, by entry name, known before writing.
  const std::map<std::string, std::uint32_t>& crcs;
  file_system::FileSystem& file_system;
  // Stored files and thumbnails are read from here (`backup_asset_path`).
  std::filesystem::path assets_dir;
};

struct EntryWriteFailure {
  ArchiveError error;
  std::string source_name;  // the failing entry's source file name; empty for the first two entries
};

// Writes every entry of `plan`, adding each stored block's length to `done`. A source that cannot
// be opened or read ends its entry with Changed "open" or "read"; a missing CRC-32 is Invalid
// "export-crc". The archive is not finished.
std::optional<EntryWriteFailure> write_planned_entries(ArchiveWriter& writer, const EntryPlan& plan,
                                                       const EntrySources& sources, std::atomic<std::uint64_t>& done,
                                                       unsigned threads);

}  // namespace backup_archive
