/*
 * Implements the backup ZIP writer around open_entry, which checks the writer state, the name,
 * emptiness, the entry count and the 32-bit bound in that order. It then writes the local header
 * and keeps the central record. Started entries then stream through write_entry into the 1 MiB
 * buffer. Placed entries skip over their data, which a PlacedEntry later writes with write_at. An
 * EntryProof checks each entry's bytes against the declared size, CRC-32 and optional SHA-256.
 * finish_archive refuses while a started or placed entry is unfinished, then appends the central
 * directory and end record and flushes.
 */
#include "backup_archive/archive_writer.h"

#include "backup_archive/entry_plan.h"
#include "tray_assets/store_layout.h"
#include "backup_archive/zip_format.h"

namespace backup_archive {

using namespace zip;

ArchiveWriter::ArchiveWriter(file_system::WritableFile& file, DosStamp stamp) : file_(file), stamp_(stamp) {
  buffer_.reserve(kOutputBufferBytes);
}

ArchiveWriter::ArchiveWriter(file_system::WritableFile& file)
    : ArchiveWriter(file, dos_stamp(local_wall_clock(std::chrono::system_clock::now()))) {}

ArchiveError archive_write_error(const file_system::IoError& error) {
  return ArchiveError::io(file_system::io_error_code("write", error));
}

EntryProof::EntryProof(std::uint64_t declared, std::uint32_t crc32, std::optional<std::string_view> sha256)
    : declared_(declared), expected_crc_(crc32), expected_sha256_(sha256) {}

ArchiveResult<void> EntryProof::take(std::string_view bytes) {
  // Compared against the room left rather than by adding, since taken_ never exceeds declared_; a
  // refused slice leaves the CRC, digest and count untouched.
  if (bytes.size() > declared_ - taken_) return ArchiveError::changed("size");
  crc_.update(bytes);
  // The SHA-256 is fed only when a digest is expected, so entries without one cost only the CRC.
  if (expected_sha256_) sha256_.update(bytes);
  taken_ += bytes.size();
  return {};
}

ArchiveResult<void> EntryProof::finish() {
  if (taken_ != declared_) return ArchiveError::changed("size");
  if (crc_.value() != expected_crc_) return ArchiveError::changed("crc");
  if (expected_sha256_ && sha256_hex(sha256_.finish()) != *expected_sha256_) return ArchiveError::changed("sha256");
  return {};
}

ArchiveResult<void> PlacedEntry::write(std::string_view bytes) {
  if (finished_) return ArchiveError::invalid("writer-state");
  // The file offset follows the bytes already proved and is read before take advances them, so a
  // slice the proof refuses is never written.
  std::uint64_t at = data_offset_ + proof_.taken();
  TRY(proof_.take(bytes));
  if (auto written = file_->write_at(at, bytes); !written.ok()) return archive_write_error(written.error());
  return {};
}

ArchiveResult<void> PlacedEntry::finish() {
  if (finished_) return ArchiveError::invalid("writer-state");
  // Marked finished before the proof, so a failed finish still ends the entry and later writes or
  // finishes are refused.
  finished_ = true;
  TRY(proof_.finish());
  // Only a successful finish lowers the writer's count, so a failed or abandoned placed entry
  // keeps finish_archive refusing.
  --*unfinished_;
  return {};
}

ArchiveResult<void> ArchiveWriter::flush_buffer() {
  if (buffer_.empty()) return {};
  auto written = file_.write_at(buffer_offset_, buffer_);
  buffer_offset_ += buffer_.size();
  buffer_.clear();
  if (!written.ok()) return archive_write_error(written.error());
  return {};
}

ArchiveResult<void> ArchiveWriter::output(std::string_view bytes) {
  // offset_ counts every byte handed over at once, while buffer_offset_ follows only what has
  // reached the file.
  offset_ += bytes.size();
  while (!bytes.empty()) {
    // A whole buffer's worth with nothing waiting goes straight to the file: the same bytes
    // in the same order, one copy fewer.
    if (buffer_.empty() && bytes.size() >= kOutputBufferBytes) {
      auto written = file_.write_at(buffer_offset_, bytes);
      buffer_offset_ += bytes.size();
      if (!written.ok()) return archive_write_error(written.error());
      return {};
    }
    // Fills the buffer to 1 MiB and writes it out when full. A 33-byte header followed by
    // 3,000,000 bytes puts 1,048,543 of them in the buffer and flushes it. The remaining 1,951,457
    // then go straight to the file.
    std::size_t room = kOutputBufferBytes - buffer_.size();
    std::size_t taken = std::min(room, bytes.size());
    buffer_.append(bytes.substr(0, taken));
    bytes.remove_prefix(taken);
    if (buffer_.size() == kOutputBufferBytes) TRY(flush_buffer());
  }
  return {};
}

ArchiveResult<EntryProof> ArchiveWriter::open_entry(std::string_view name, std::uint64_t size, std::uint32_t crc32,
                                                    std::optional<std::string_view> sha256) {
  // Only one started entry may be open; placing does not set entry_, so more entries can open
  // after a placement.
  if (entry_) return ArchiveError::invalid("writer-state");
  if (!is_valid_entry_name(name)) return ArchiveError::invalid("writer-name");
  if (size == 0) return ArchiveError::invalid("writer-empty");
  if (central_.size() >= kMaxEntries) return ArchiveError::limit("entries");
  std::uint64_t end = 0;
  // The entry's end, local header and name included, must stay below 0xFFFFFFFF so offsets and
  // sizes fit the 32-bit fields. At offset 0 a one-letter name allows at most 4,294,967,294 - 31
  // data bytes.
  if (__builtin_add_overflow(offset_, kLocalHeaderBytes + name.size(), &end) ||
      __builtin_add_overflow(end, size, &end) || end >= 0xFFFFFFFFull)
    return ArchiveError::limit("archive-size");

  std::uint64_t header_offset = offset_;
  std::string header;
  header.reserve(kLocalHeaderBytes + name.size());
  put32(header, kLocalSignature);
  put16(header, kVersion);
  put16(header, 0);  // flags: no data descriptor
  put16(header, 0);  // method: stored
  put16(header, stamp_.time);
  put16(header, stamp_.date);
  put32(header, crc32);
  // The size fits 32 bits by the check above, and the compressed and uncompressed sizes are equal
  // because entries are stored.
  put32(header, static_cast<std::uint32_t>(size));
  put32(header, static_cast<std::uint32_t>(size));
  put16(header, static_cast<std::uint16_t>(name.size()));
  put16(header, 0);  // extra field length
  header.append(name);
  TRY(output(header));

  // The central record is kept before any data arrives, so a placed entry has its record while its
  // bytes are still unwritten.
  central_.push_back({std::string(name), crc32, static_cast<std::uint32_t>(size), static_cast<std::uint32_t>(header_offset)});
  return EntryProof(size, crc32, sha256);
}

ArchiveResult<void> ArchiveWriter::start_entry(std::string_view name, std::uint64_t size, std::uint32_t crc32,
                                         std::optional<std::string_view> sha256) {
  auto opened = TRY(open_entry(name, size, crc32, sha256));
  entry_.emplace(std::move(opened));
  return {};
}

ArchiveResult<PlacedEntry> ArchiveWriter::place_entry(std::string_view name, std::uint64_t size, std::uint32_t crc32,
                                                      std::optional<std::string_view> sha256) {
  auto opened = TRY(open_entry(name, size, crc32, sha256));
  // The header goes out now; the bytes after it belong to the placed entry.
  TRY(flush_buffer());
  std::uint64_t data_offset = offset_;
  offset_ += size;
  buffer_offset_ = offset_;
  ++unfinished_placed_;
  return PlacedEntry(file_, data_offset, std::move(opened), unfinished_placed_);
}

ArchiveResult<void> ArchiveWriter::write_entry(std::string_view bytes) {
  if (!entry_) return ArchiveError::invalid("writer-state");
  TRY(entry_->take(bytes));
  return output(bytes);
}

ArchiveResult<void> ArchiveWriter::finish_entry() {
  if (!entry_) return ArchiveError::invalid("writer-state");
  // The entry is closed before its proof is checked, so after a failed finish nothing is open and
  // the next entry can start.
  EntryProof proof = std::move(*entry_);
  entry_.reset();
  return proof.finish();
}

ArchiveResult<void> ArchiveWriter::add_bytes_entry(std::string_view name, std::string_view bytes,
                                             std::optional<std::string_view> sha256) {
  // The CRC is taken from the bytes themselves, so when the entry opens, the proof can fail only
  // on the SHA-256.
  TRY(start_entry(name, bytes.size(), Crc32::of(bytes), sha256));
  TRY(write_entry(bytes));
  return finish_entry();
}

ArchiveResult<void> ArchiveWriter::finish_archive() {
  if (entry_ || unfinished_placed_ > 0) return ArchiveError::invalid("writer-state");
  std::string directory;
  for (const CentralRecord& record : central_) {
    put32(directory, kCentralSignature);
    put16(directory, kVersion);  // made by
    put16(directory, kVersion);  // needed to extract
    put16(directory, 0);         // flags
    put16(directory, 0);         // method
    put16(directory, stamp_.time);
    put16(directory, stamp_.date);
    put32(directory, record.crc32);
    put32(directory, record.size);
    put32(directory, record.size);
    put16(directory, static_cast<std::uint16_t>(record.name.size()));
    put16(directory, 0);  // extra field length
    put16(directory, 0);  // comment length
    put16(directory, 0);  // disk number start
    put16(directory, 0);  // internal attributes
    put32(directory, 0);  // external attributes
    put32(directory, record.header_offset);
    directory.append(record.name);
  }
  // The directory starts where the last data ends, placed data included, because place_entry moved
  // offset_ past it.
  std::uint64_t directory_offset = offset_;
  std::uint64_t directory_size = directory.size();
  // The whole archive, end record included, must not exceed kMaxArchiveBytes; the tests pin that
  // bound at 4,294,967,294 bytes.
  if (directory_offset + directory_size + kEndRecordBytes > kMaxArchiveBytes) return ArchiveError::limit("archive-size");
  put32(directory, kEndSignature);
  put16(directory, 0);  // this disk
  put16(directory, 0);  // disk of the central directory
  // The counts fit 16 bits because open_entry caps entries at kMaxEntries.
  put16(directory, static_cast<std::uint16_t>(central_.size()));
  put16(directory, static_cast<std::uint16_t>(central_.size()));
  put32(directory, static_cast<std::uint32_t>(directory_size));
  put32(directory, static_cast<std::uint32_t>(directory_offset));
  put16(directory, 0);  // comment length
  TRY(output(directory));
  // This flush writes the directory with whatever entries are still buffered, so a small archive
  // leaves in this single write.
  return flush_buffer();
}

}  // namespace backup_archive
