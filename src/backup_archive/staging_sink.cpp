/*
 * Takes the archive's entries in reader order: on_manifest once, then begin_entry, write and
 * end_entry for each entry. on_manifest creates the staging folder and checks free space against
 * what may need staging. begin_entry compares an asset or thumbnail with the local copy and opens
 * a staging file only when they differ. write appends only while such a file is open. end_entry
 * syncs and closes the file, and removes a staged thumbnail whose bytes fail the WebP test. The
 * public maps and counters gathered along the way form the per-file records.
 */
#include "backup_archive/staging_sink.h"

#include "backup_archive/webp_signature.h"
#include "file_system/write_file_atomic.h"
#include "tray_assets/store_layout.h"

namespace backup_archive {

using std::filesystem::path;

namespace {

ArchiveError write_error(const file_system::IoError& error) {
  return ArchiveError::io(file_system::io_error_code("write", error));
}

// The sum clamps at UINT64_MAX, so a huge manifest total cannot wrap around to a small number and
// pass the space check.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

}  // namespace

ThumbStageRecord thumb_record_of(std::string id, const ThumbProbe& probe, std::optional<std::string_view> zip_sha256) {
  ThumbStageRecord record;
  record.id = std::move(id);
  record.local_sha256 = probe.sha256;
  switch (probe.kind) {
    case ThumbProbe::Kind::missing: record.local = ThumbLocalState::missing; break;
    case ThumbProbe::Kind::bad: record.local = ThumbLocalState::bad; break;
    case ThumbProbe::Kind::valid:
      // A readable local thumbnail is "same" only when the archive's digest is known and equal to
      // it; with no archive digest it counts as differing.
      record.local = zip_sha256 && probe.sha256 == *zip_sha256 ? ThumbLocalState::same : ThumbLocalState::differs;
      break;
  }
  // The thumbnail is unreadable only when the probe found it bad and could not produce any digest.
  record.local_unreadable = probe.kind == ThumbProbe::Kind::bad && !probe.sha256;
  return record;
}

StagingSink::StagingSink(path assets_dir, path staging_dir, FreeSpaceQuery free_space, file_system::FileSystem& fs)
    : assets_dir(std::move(assets_dir)), staging_dir(std::move(staging_dir)), free_space_(std::move(free_space)), fs_(fs) {}

ArchiveResult<void> StagingSink::on_manifest(const Manifest& manifest) {
  if (auto made = file_system::create_dirs_durably(fs_, staging_dir); !made.ok()) return write_error(made.error());
  std::uint64_t need = 0;
  for (const AssetEntry& asset : manifest.assets) {
    // A link counts as missing: its target is never used, the archive's copy is staged.
    auto info = fs_.metadata(backup_asset_path(assets_dir, asset.name));
    // An asset adds to the need unless its local copy is a regular file of exactly the manifest's
    // size; a thumbnail, when present, always adds.
    if (!info.ok() || info.value().type != file_system::FileType::regular || info.value().size != asset.bytes)
      need = saturating_add(need, asset.bytes);
    if (asset.thumb) need = saturating_add(need, asset.thumb->bytes);
  }
  // Without a query the space check is skipped, but the staging folder is still created.
  if (!free_space_) return {};
  std::optional<std::uint64_t> free = free_space_(assets_dir);
  std::uint64_t wanted = saturating_add(need, kFreeSpaceReserve);
  // An unknown free size passes. A shortfall reports the missing bytes: for example, a need of 100
  // with free space F below 100 + reserve gives "disk-space:" followed by (100 + reserve − F).
  if (free && *free < wanted) return ArchiveError::io("disk-space:" + std::to_string(wanted - *free));
  return {};
}

ArchiveResult<void> StagingSink::open_staging_file(const std::string& name) {
  // The path is kept so end_entry can remove a staged thumbnail that fails the WebP test.
  writer_path_ = staging_dir / name;
  auto created = fs_.create_file(writer_path_);
  if (!created.ok()) return write_error(created.error());
  writer_ = std::move(created).value();
  return {};
}

ArchiveResult<void> StagingSink::begin_entry(const PlannedEntry& entry, std::uint64_t data_offset) {
  // Drops any file left open by an entry that never reached end_entry; only end_entry syncs and
  // closes a file.
  writer_.reset();
  thumb_copy_.reset();
  current_entry_ = entry;
  if (entry.kind == EntryKind::data) {
    data_span = EntrySpan{data_offset, entry.size, entry.sha256};
  } else if (entry.kind == EntryKind::asset) {
    const std::string& name = entry.source_name;
    // The offset is recorded for every asset, whether it is staged or not.
    asset_offsets[name] = data_offset;
    LocalAssetState local = local_asset_state(fs_, backup_asset_path(assets_dir, name), name.substr(0, 32));
    if (local != LocalAssetState::ok) TRY(open_staging_file(name));
    // staged is true exactly when the local copy is not ok. The record is stored only after the
    // file opened, so a failed open leaves no record.
    asset_records[name] = AssetStageRecord{local != LocalAssetState::ok, local};
  } else if (entry.kind == EntryKind::thumbnail) {
    std::string id = entry.source_name.substr(0, 32);
    ThumbStageRecord record =
        thumb_record_of(id, local_thumb_state(fs_, backup_asset_path(assets_dir, entry.source_name)), entry.sha256);
    record.zip = EntrySpan{data_offset, entry.size, entry.sha256};
    // An identical thumbnail is not written. Any other is written and also buffered, so its bytes
    // can be tested as WebP in end_entry.
    if (record.local != ThumbLocalState::same) {
      TRY(open_staging_file(entry.source_name));
      thumb_copy_.emplace();
      thumb_copy_->reserve(entry.size);
    }
    thumb_records[id] = std::move(record);
  }
  return {};
}

ArchiveResult<void> StagingSink::write(std::string_view bytes) {
  // Entries with no open file (the data entry, unchanged assets, identical thumbnails) are passed
  // over without being kept.
  if (!writer_) return {};
  if (auto appended = writer_->append(bytes); !appended.ok()) return write_error(appended.error());
  if (thumb_copy_) thumb_copy_->append(bytes);
  // The count includes the bytes of thumbnails that end_entry later removes.
  staged_bytes += bytes.size();
  return {};
}

ArchiveResult<void> StagingSink::end_entry() {
  // The entry's state is moved out first, so the sink is clear for the next entry even when sync
  // or close fails.
  std::optional<PlannedEntry> entry = std::move(current_entry_);
  current_entry_.reset();
  auto writer = std::move(writer_);
  std::optional<std::string> thumb = std::move(thumb_copy_);
  thumb_copy_.reset();
  if (!writer) return {};
  if (auto synced = writer->sync(); !synced.ok()) return write_error(synced.error());
  if (auto closed = writer->close(); !closed.ok()) return write_error(closed.error());
  // The count rises once the file is closed, even if it is a thumbnail removed just below.
  ++staged_files;
  if (thumb && entry) {
    ThumbStageRecord& record = thumb_records[entry->source_name.substr(0, 32)];
    // A thumbnail that fails the WebP test loses its staged digest and its file; a failure to
    // remove the file is ignored.
    record.zip_staged = is_webp(*thumb);
    if (record.zip_staged) {
      record.staged_sha256 = entry->sha256;
    } else {
      record.staged_sha256.reset();
      (void)fs_.remove_file(writer_path_);
    }
  }
  return {};
}

}  // namespace backup_archive
