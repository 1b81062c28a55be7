/*
 * Parses a backup archive incrementally as a phase machine. feed copies header bytes into a fixed
 * buffer until the current phase's byte count is reached. step then dispatches to that phase's
 * handler, which checks the fields and calls expect to name the next phase and its byte count.
 * Entry data bypasses the buffer and goes to the digests, to the manifest buffer, or to the sink.
 * The manifest entry comes first, and once it ends, its plan fixes every later entry's name, size
 * and hash and the archive's total length. After any error, feed, skip_entry_data and finish
 * answer aborted.
 */
#include "backup_archive/archive_reader.h"

#include <algorithm>

#include "backup_archive/zip_format.h"

namespace backup_archive {

using namespace zip;

ArchiveReader::ArchiveReader(std::uint64_t total, EntryDigests digests) : total_(total), digests_(digests) {}

// Sets the phase and the total number of bytes header_ must hold before step runs. keep_buffer
// lets a record's fixed part and then its name build on the bytes already buffered: a local header
// needs 30 bytes in all, 4 of which (the signature) are already there.
void ArchiveReader::expect(Phase phase, std::size_t need, bool keep_buffer) {
  phase_ = phase;
  need_ = need;
  if (!keep_buffer) fill_ = 0;
}

// The name follows the record's fixed part in header_ and runs up to fill_.
std::string_view ArchiveReader::buffered_name(std::size_t header_bytes) const {
  return {reinterpret_cast<const char*>(header_.data()) + header_bytes, fill_ - header_bytes};
}

ArchiveResult<void> ArchiveReader::feed(std::string_view chunk, EntrySink& sink) {
  if (failed_) return ArchiveError::invalid("aborted");
  // Failing here sets `failed_` too, so whatever a caller does next answers "aborted".
  auto fail = [this](ArchiveError error) {
    failed_ = true;
    return error;
  };
  std::uint64_t end = 0;
  // A chunk that would run past the announced total is refused before any state changes, and the
  // overflow check keeps the sum from wrapping.
  if (__builtin_add_overflow(position_, chunk.size(), &end) || end > total_)
    return fail(ArchiveError::invalid("trailing"));
  while (!chunk.empty()) {
    if (phase_ == Phase::done) return fail(ArchiveError::invalid("trailing"));
    if (phase_ == Phase::entry_data) {
      // remaining_ is 64-bit and may exceed the chunk, hence the wide minimum before narrowing.
      // Whatever is left of the chunk after the entry's end goes on to the next header.
      std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), remaining_));
      std::string_view piece = chunk.substr(0, n);
      chunk.remove_prefix(n);
      position_ += n;
      remaining_ -= n;
      // With no manifest yet, this is the manifest entry: its bytes are buffered for parsing and
      // never sent to the sink.
      if (!manifest_) {
        crc_.update(piece);
        manifest_bytes_.append(piece);
      } else if (caller_proves()) {
        passed_over_ += n;
      } else {
        crc_.update(piece);
        sha256_.update(piece);
        if (auto refused = sink.write(piece); !refused.ok()) return fail(refused.error());
      }
      if (remaining_ == 0) {
        if (auto refused = on_entry_end(sink); !refused.ok()) return fail(refused.error());
      }
      continue;
    }
    // Header phases copy only up to need_, so a chunk holding several records is handed out one
    // phase at a time.
    std::size_t n = std::min(chunk.size(), need_ - fill_);
    std::copy_n(chunk.data(), n, header_.data() + fill_);
    fill_ += n;
    position_ += n;
    chunk.remove_prefix(n);
    if (fill_ == need_) {
      if (auto refused = step(sink); !refused.ok()) return fail(refused.error());
    }
  }
  return {};
}

std::uint64_t ArchiveReader::skippable() const {
  return !failed_ && phase_ == Phase::entry_data && caller_proves() ? remaining_ : 0;
}

ArchiveResult<void> ArchiveReader::skip_entry_data(EntrySink& sink) {
  if (failed_) return ArchiveError::invalid("aborted");
  if (skippable() == 0) return {};
  // The position moves past the data although no bytes came, so the caller's next feed must start
  // right after the entry.
  position_ += remaining_;
  passed_over_ += remaining_;
  remaining_ = 0;
  if (auto refused = on_entry_end(sink); !refused.ok()) {
    failed_ = true;
    return refused;
  }
  return {};
}

ArchiveResult<void> ArchiveReader::step(EntrySink& sink) {
  switch (phase_) {
    case Phase::signature: return on_signature();
    case Phase::local_header: return on_local_header();
    case Phase::local_name: return on_local_name(sink);
    case Phase::central_header: return on_central_header();
    case Phase::central_name: return on_central_name();
    case Phase::end_record: return on_end_record();
    case Phase::entry_data:
    case Phase::done: break;
  }
  // entry_data and done are handled inside feed and never reach step.
  return ArchiveError::invalid("signature");
}

ArchiveResult<void> ArchiveReader::on_signature() {
  // The 4 signature bytes are already consumed, so the record starts 4 bytes before the current
  // position.
  record_offset_ = position_ - 4;
  std::uint32_t signature = get32(header_.data());
  bool all_seen = manifest_ && local_records_.size() == plan_.size();
  // The first local header (the manifest's) is always accepted; after that, local headers are
  // accepted only until their count reaches the plan's size.
  if (signature == kLocalSignature && (local_records_.empty() || (manifest_ && local_records_.size() < plan_.size()))) {
    expect(Phase::local_header, kLocalHeaderBytes, true);
    return {};
  }
  if (signature == kCentralSignature && all_seen && central_index_ < plan_.size()) {
    if (central_index_ == 0) central_start_ = record_offset_;
    expect(Phase::central_header, kCentralHeaderBytes, true);
    return {};
  }
  if (signature == kEndSignature && all_seen && central_index_ == plan_.size()) {
    expect(Phase::end_record, kEndRecordBytes, true);
    return {};
  }
  return ArchiveError::invalid("signature");
}

ArchiveResult<void> ArchiveReader::on_local_header() {
  const unsigned char* h = header_.data();
  if (get16(h + 4) != kVersion) return ArchiveError::invalid("version");
  if (get16(h + 6) != 0) return ArchiveError::invalid("flags");
  if (get16(h + 8) != 0) return ArchiveError::invalid("method");
  if (get32(h + 18) == kZip64Marker || get32(h + 22) == kZip64Marker) return ArchiveError::invalid("zip64");
  // Entries are stored (method 0), so the compressed and uncompressed sizes must be equal.
  if (get32(h + 18) != get32(h + 22)) return ArchiveError::invalid("size");
  std::uint16_t name_len = get16(h + 26);
  if (name_len < 1 || name_len > kMaxEntryNameBytes) return ArchiveError::invalid("name");
  if (get16(h + 28) != 0) return ArchiveError::invalid("extra");
  expect(Phase::local_name, kLocalHeaderBytes + name_len, true);
  return {};
}

ArchiveResult<void> ArchiveReader::on_local_name(EntrySink& sink) {
  const unsigned char* h = header_.data();
  std::size_t index = local_records_.size();
  std::uint64_t size = get32(h + 18);
  std::string_view name = buffered_name(kLocalHeaderBytes);
  // Entry 0 must be the manifest, whose size is capped because it alone is buffered; every later
  // entry must match its plan entry by name and size.
  if (index == 0) {
    if (name != kManifestEntryName) return ArchiveError::invalid("name");
    if (size > kMaxManifestBytes) return ArchiveError::limit("manifest");
  } else {
    if (name != plan_[index].entry_name) return ArchiveError::invalid("name");
    if (size != plan_[index].size) return ArchiveError::invalid("size");
  }
  if (size == 0) return ArchiveError::invalid("empty");
  // The data and at least an end record must fit in the announced size.
  std::uint64_t end = 0;
  // The middle test keeps the addition of the 22-byte end record from wrapping.
  if (__builtin_add_overflow(position_, size, &end) || end > UINT64_MAX - 22 || end + kEndRecordBytes > total_)
    return ArchiveError::invalid("length");

  local_records_.push_back({record_offset_, size, name.size(), get32(h + 14), get16(h + 10), get16(h + 12)});
  // The claim's offset is the data start, since position_ now stands just past the name.
  if (caller_proves()) claims_.push_back({position_, size, get32(h + 14), plan_[index].sha256});
  remaining_ = size;
  crc_ = Crc32{};
  sha256_ = Sha256{};
  if (index == 0) {
    // Grown as the bytes arrive, so a claim alone reserves nothing.
    manifest_bytes_.clear();
  } else if (auto refused = sink.begin_entry(plan_[index], position_); !refused.ok()) {
    return refused;
  }
  expect(Phase::entry_data, 0, false);
  return {};
}

ArchiveResult<void> ArchiveReader::on_entry_end(EntrySink& sink) {
  std::size_t index = local_records_.size() - 1;
  // Caller-proved entries skip both digest checks here. The manifest at index 0 is always proved
  // by the reader, because caller_proves is false until it has been parsed.
  if (index > 0 && caller_proves()) {
    TRY(sink.end_entry());
    expect(Phase::signature, 4, false);
    return {};
  }
  if (crc_.value() != local_records_[index].crc32) return ArchiveError::invalid("crc");
  if (index == 0) {
    TRY(on_manifest_end(sink));
  } else {
    if (sha256_hex(sha256_.finish()) != plan_[index].sha256) return ArchiveError::invalid("sha256");
    TRY(sink.end_entry());
  }
  expect(Phase::signature, 4, false);
  return {};
}

// Parses the buffered text, builds the plan and requires that the archive size the plan implies
// equals the announced total before the sink hears of the manifest. plan_ and manifest_ are set
// only after the sink accepts; setting manifest_ switches feed and on_signature over to the
// plan-driven rules.
ArchiveResult<void> ArchiveReader::on_manifest_end(EntrySink& sink) {
  auto read = TRY(manifest_from_text(manifest_bytes_));
  EntryPlan plan = build_entry_plan(read, manifest_bytes_.size());
  auto size = TRY(archive_size(plan));
  if (size != total_) return ArchiveError::invalid("length");
  TRY(sink.on_manifest(read));
  plan_ = std::move(plan);
  manifest_ = std::move(read);
  local_records_.reserve(plan_.size());
  // Swapping with an empty string releases the buffer's memory, which clear alone would keep.
  std::string().swap(manifest_bytes_);
  return {};
}

ArchiveResult<void> ArchiveReader::on_central_header() {
  const unsigned char* h = header_.data();
  const LocalEntryRecord& r = local_records_[central_index_];
  // Every central field must equal the value kept from the matching local header or a fixed value,
  // and both version fields must be kVersion.
  bool matches = get16(h + 4) == kVersion && get16(h + 6) == kVersion && get16(h + 8) == 0 && get16(h + 10) == 0 &&
                 get16(h + 12) == r.dos_time && get16(h + 14) == r.dos_date && get32(h + 16) == r.crc32 &&
                 get32(h + 20) == r.size && get32(h + 24) == get32(h + 20) && get16(h + 28) == r.name_len &&
                 get16(h + 30) == 0 && get16(h + 32) == 0 && get16(h + 34) == 0 && get16(h + 36) == 0 &&
                 get32(h + 38) == 0 && get32(h + 42) == r.header_offset;
  if (!matches) return ArchiveError::invalid("central");
  expect(Phase::central_name, kCentralHeaderBytes + r.name_len, true);
  return {};
}

ArchiveResult<void> ArchiveReader::on_central_name() {
  if (buffered_name(kCentralHeaderBytes) != plan_[central_index_].entry_name) return ArchiveError::invalid("central-name");
  ++central_index_;
  expect(Phase::signature, 4, false);
  return {};
}

ArchiveResult<void> ArchiveReader::on_end_record() {
  const unsigned char* h = header_.data();
  // The directory's size is the distance from its first header to this end record, and both entry
  // counts must equal the plan's size.
  bool matches = get16(h + 4) == 0 && get16(h + 6) == 0 && get16(h + 8) == plan_.size() &&
                 get16(h + 10) == plan_.size() && get32(h + 12) == record_offset_ - central_start_ &&
                 get32(h + 16) == central_start_ && get16(h + 20) == 0;
  if (!matches) return ArchiveError::invalid("end-record");
  if (position_ != total_) return ArchiveError::invalid("trailing");
  expect(Phase::done, 0, false);
  return {};
}

ArchiveResult<ReadArchive> ArchiveReader::finish() {
  if (failed_) return ArchiveError::invalid("aborted");
  // The reader is marked spent at once, so a second finish answers aborted even after a success.
  failed_ = true;
  if (phase_ != Phase::done || position_ != total_ || !manifest_) return ArchiveError::invalid("truncated");
  ReadArchive read;
  read.entries.reserve(plan_.size());
  for (std::size_t i = 0; i < plan_.size(); ++i) {
    const LocalEntryRecord& record = local_records_[i];
    // Data offset is the header offset plus the 30-byte local header plus the name, e.g. 43 for
    // manifest.json at offset 0.
    read.entries.push_back({plan_[i].source_name, record.header_offset + kLocalHeaderBytes + record.name_len,
                            record.size, plan_[i].kind});
  }
  read.manifest = std::move(*manifest_);
  return read;
}

}  // namespace backup_archive
