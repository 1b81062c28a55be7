#pragma once
// The push-fed streaming reader of backup archives. It accepts exactly the layout the archive
// writer produces: every header field is checked against its fixed value or against what was
// seen before, every entry's CRC-32, size and SHA-256 are verified, the entry order is the one
// the manifest implies, and nothing may follow the end record. Only the manifest is buffered;
// every other entry's bytes go to an EntrySink while they stream through. Results do not depend
// on how the archive is cut into chunks.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backup_archive/archive_error.h"
#include "backup_archive/checksums.h"
#include "backup_archive/entry_plan.h"
#include "backup_archive/manifest.h"

namespace backup_archive {

// The consumer of an archive's entries. For one archive: `on_manifest` once, then for every
// planned entry after the manifest `begin_entry`, any number of `write`, `end_entry`. An error
// stops the reader and is returned unchanged from `feed`.
class EntrySink {
 public:
  virtual ~EntrySink() = default;
  virtual ArchiveResult<void> on_manifest(const Manifest& manifest) = 0;
  virtual ArchiveResult<void> begin_entry(const PlannedEntry& entry, std::uint64_t data_offset) = 0;
  // A piece of the entry's data, already added to its CRC-32 and SHA-256.
  virtual ArchiveResult<void> write(std::string_view bytes) = 0;
  // After the entry's last byte, once its CRC-32 and SHA-256 have matched.
  virtual ArchiveResult<void> end_entry() = 0;
};

// Accepts everything and keeps nothing (the export's read-back check).
class NullSink final : public EntrySink {
 public:
  ArchiveResult<void> on_manifest(const Manifest&) override { return {}; }
  ArchiveResult<void> begin_entry(const PlannedEntry&, std::uint64_t) override { return {}; }
  ArchiveResult<void> write(std::string_view) override { return {}; }
  ArchiveResult<void> end_entry() override { return {}; }
};

// Where one planned entry's data lies in the archive.
struct EntryLayout {
  std::string source_name;
  std::uint64_t data_offset = 0;
  std::uint64_t size = 0;
  EntryKind kind = EntryKind::manifest;

  bool operator==(const EntryLayout&) const = default;
};

struct ReadArchive {
  Manifest manifest;
  std::vector<EntryLayout> entries;  // in plan order
};

// Who proves the CRC-32 and SHA-256 of the entries after the manifest: the reader as their bytes
// stream through, or the caller, who is told where each entry lies and what it must hash to (the
// export's read-back proves entries on several threads, each read at its place in the file).
enum class EntryDigests { by_reader, by_caller };

// An entry the caller proves: its data lies at [data_offset, data_offset + size) and must have
// this CRC-32 (from its local header) and SHA-256 (from the manifest).
struct EntryDigestClaim {
  std::uint64_t data_offset = 0;
  std::uint64_t size = 0;
  std::uint32_t crc32 = 0;
  std::string sha256;
};

class ArchiveReader {
 public:
  // `total`: the archive size announced before the first byte. With EntryDigests::by_caller the
  // sink's `write` is never called: the entries' bytes are passed over, fed or skipped.
  explicit ArchiveReader(std::uint64_t total, EntryDigests digests = EntryDigests::by_reader);

  // Consumes the whole chunk or fails. After any failure every call answers Invalid "aborted".
  ArchiveResult<void> feed(std::string_view chunk, EntrySink& sink);
  // Ends the reading: the manifest and the entries' layout, or Invalid "truncated" when the
  // archive is not complete. The reader is spent afterwards.
  ArchiveResult<ReadArchive> finish();

  std::uint64_t position() const { return position_; }

  // With EntryDigests::by_caller: the entries met so far that the caller must prove, in order.
  const std::vector<EntryDigestClaim>& digest_claims() const { return claims_; }
  // With EntryDigests::by_caller, inside such an entry's data: the bytes of it still ahead, which
  // skip_entry_data passes over without reading; 0 anywhere else.
  std::uint64_t skippable() const;
  ArchiveResult<void> skip_entry_data(EntrySink& sink);
  // With EntryDigests::by_caller: the bytes of such entries passed over so far, fed or skipped.
  std::uint64_t passed_over() const { return passed_over_; }

 private:
  enum class Phase { signature, local_header, local_name, entry_data, central_header, central_name, end_record, done };

  struct LocalEntryRecord {
    std::uint64_t header_offset;
    std::uint64_t size;
    std::uint64_t name_len;
    std::uint32_t crc32;
    std::uint16_t dos_time;
    std::uint16_t dos_date;
  };

  ArchiveResult<void> step(EntrySink& sink);
  ArchiveResult<void> on_signature();
  ArchiveResult<void> on_local_header();
  ArchiveResult<void> on_local_name(EntrySink& sink);
  ArchiveResult<void> on_entry_end(EntrySink& sink);
  ArchiveResult<void> on_manifest_end(EntrySink& sink);
  ArchiveResult<void> on_central_header();
  ArchiveResult<void> on_central_name();
  ArchiveResult<void> on_end_record();
  void expect(Phase phase, std::size_t need, bool keep_buffer);
  std::string_view buffered_name(std::size_t header_bytes) const;

  bool caller_proves() const { return digests_ == EntryDigests::by_caller && manifest_.has_value(); }

  std::uint64_t total_;
  EntryDigests digests_;
  std::vector<EntryDigestClaim> claims_;
  std::uint64_t passed_over_ = 0;
  std::uint64_t position_ = 0;
  Phase phase_ = Phase::signature;
  std::array<unsigned char, 110> header_{};
  std::size_t fill_ = 0;
  std::size_t need_ = 4;
  std::uint64_t record_offset_ = 0;
  std::uint64_t remaining_ = 0;
  Crc32 crc_;
  Sha256 sha256_;
  std::vector<LocalEntryRecord> local_records_;
  std::string manifest_bytes_;
  std::optional<Manifest> manifest_;
  EntryPlan plan_;
  std::uint64_t central_start_ = 0;
  std::uint64_t central_index_ = 0;
  bool failed_ = false;
};

}  // namespace backup_archive
