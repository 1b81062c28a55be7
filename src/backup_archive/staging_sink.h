#pragma once
// The import's receiver of archive entries. It compares every stored file and thumbnail of the
// archive with the tray store's own copy and writes only those that are missing or differ into a
// private, flat staging folder; what it learns per file becomes the import's report, and the
// commit moves the staged files into place. The backup payload is only located, never staged.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "backup_archive/archive_reader.h"
#include "backup_archive/export_run.h"
#include "backup_archive/local_copies.h"
#include "file_system/file_system.h"

namespace backup_archive {

// Where an entry's data lies in the archive.
struct EntrySpan {
  std::uint64_t offset = 0;
  std::uint64_t bytes = 0;
  std::string sha256;

  bool operator==(const EntrySpan&) const = default;
};

struct AssetStageRecord {
  bool staged = false;
  LocalAssetState local = LocalAssetState::missing;
};

struct ThumbStageRecord {
  std::string id;
  std::optional<std::string> local_sha256;
  std::optional<EntrySpan> zip;
  // The digest of the thumbnail a commit would install (a valid archive thumbnail or a put).
  std::optional<std::string> staged_sha256;
  bool zip_staged = false;
  ThumbLocalState local = ThumbLocalState::missing;
  // At finish the local thumbnail could not be read at all (a folder, a link, no permission).
  bool local_unreadable = false;
};

class StagingSink final : public EntrySink {
 public:
  StagingSink(std::filesystem::path assets_dir, std::filesystem::path staging_dir, FreeSpaceQuery free_space,
              file_system::FileSystem& fs);

  ArchiveResult<void> on_manifest(const Manifest& manifest) override;
  ArchiveResult<void> begin_entry(const PlannedEntry& entry, std::uint64_t data_offset) override;
  ArchiveResult<void> write(std::string_view bytes) override;
  ArchiveResult<void> end_entry() override;

  const std::filesystem::path assets_dir;
  const std::filesystem::path staging_dir;

  std::optional<EntrySpan> data_span;
  std::map<std::string, std::uint64_t> asset_offsets;
  std::map<std::string, AssetStageRecord> asset_records;
  std::map<std::string, ThumbStageRecord> thumb_records;
  std::uint64_t staged_files = 0;
  std::uint64_t staged_bytes = 0;

  file_system::FileSystem& file_system() { return fs_; }

 private:
  ArchiveResult<void> open_staging_file(const std::string& name);

  FreeSpaceQuery free_space_;
  file_system::FileSystem& fs_;
  std::optional<PlannedEntry> current_entry_;
  std::unique_ptr<file_system::WritableFile> writer_;
  std::filesystem::path writer_path_;
  std::optional<std::string> thumb_copy_;  // the bytes of a thumbnail being staged
};

// The record of a thumbnail probe at finish or when staged.
ThumbStageRecord thumb_record_of(std::string id, const ThumbProbe& probe, std::optional<std::string_view> zip_sha256);

}  // namespace backup_archive
