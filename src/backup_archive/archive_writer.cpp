#include "backup_archive/archive_writer.h"

#include "backup_archive/entry_plan.h"
#include "tray_assets/store_layout.h"
#include "backup_archive/zip_format.h"

namespace backup_archive {

using namespace zip;

ArchiveWriter::ArchiveWriter(data_backup::WritableFile& file, DosStamp stamp) : file_(file), stamp_(stamp) {
  buffer_.reserve(kOutputBufferBytes);
}

ArchiveWriter::ArchiveWriter(data_backup::WritableFile& file)
    : ArchiveWriter(file, dos_stamp(local_wall_clock(std::chrono::system_clock::now()))) {}

ArchiveStatus ArchiveWriter::flush_buffer() {
  if (buffer_.empty()) return std::nullopt;
  auto written = file_.append(buffer_);
  buffer_.clear();
  if (!written.ok()) return ArchiveError::io(tray_assets::io_error_code("write", written.error()));
  return std::nullopt;
}

ArchiveStatus ArchiveWriter::output(std::string_view bytes) {
  offset_ += bytes.size();
  while (!bytes.empty()) {
    // A whole buffer's worth with nothing waiting goes straight to the file: the same bytes
    // in the same order, one copy fewer.
    if (buffer_.empty() && bytes.size() >= kOutputBufferBytes) {
      auto written = file_.append(bytes);
      if (!written.ok()) return ArchiveError::io(tray_assets::io_error_code("write", written.error()));
      return std::nullopt;
    }
    std::size_t room = kOutputBufferBytes - buffer_.size();
    std::size_t taken = std::min(room, bytes.size());
    buffer_.append(bytes.substr(0, taken));
    bytes.remove_prefix(taken);
    if (buffer_.size() == kOutputBufferBytes) ARCHIVE_TRY(flush_buffer());
  }
  return std::nullopt;
}

ArchiveStatus ArchiveWriter::start_entry(std::string_view name, std::uint64_t size, std::uint32_t crc32,
                                         std::optional<std::string_view> sha256) {
  if (entry_) return ArchiveError::invalid("writer-state");
  if (!is_valid_entry_name(name)) return ArchiveError::invalid("writer-name");
  if (size == 0) return ArchiveError::invalid("writer-empty");
  if (central_.size() >= kMaxEntries) return ArchiveError::limit("entries");
  std::uint64_t end = 0;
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
  put32(header, static_cast<std::uint32_t>(size));
  put32(header, static_cast<std::uint32_t>(size));
  put16(header, static_cast<std::uint16_t>(name.size()));
  put16(header, 0);  // extra field length
  header.append(name);
  ARCHIVE_TRY(output(header));

  central_.push_back({std::string(name), crc32, static_cast<std::uint32_t>(size), static_cast<std::uint32_t>(header_offset)});
  entry_ = OpenEntry{size, 0, Crc32{}, crc32, sha256 ? std::optional<std::string>(*sha256) : std::nullopt};
  if (sha256) sha256_ = Sha256{};
  return std::nullopt;
}

ArchiveStatus ArchiveWriter::write_entry(std::string_view bytes) {
  if (!entry_) return ArchiveError::invalid("writer-state");
  if (bytes.size() > entry_->declared - entry_->written) return ArchiveError::changed("size");
  entry_->crc.update(bytes);
  if (entry_->expected_sha256) sha256_.update(bytes);
  ARCHIVE_TRY(output(bytes));
  entry_->written += bytes.size();
  return std::nullopt;
}

ArchiveStatus ArchiveWriter::finish_entry() {
  if (!entry_) return ArchiveError::invalid("writer-state");
  OpenEntry entry = std::move(*entry_);
  entry_.reset();
  if (entry.written != entry.declared) return ArchiveError::changed("size");
  if (entry.crc.value() != entry.expected_crc) return ArchiveError::changed("crc");
  if (entry.expected_sha256 && sha256_hex(sha256_.finish()) != *entry.expected_sha256) return ArchiveError::changed("sha256");
  return std::nullopt;
}

ArchiveStatus ArchiveWriter::add_bytes_entry(std::string_view name, std::string_view bytes,
                                             std::optional<std::string_view> sha256) {
  ARCHIVE_TRY(start_entry(name, bytes.size(), Crc32::of(bytes), sha256));
  ARCHIVE_TRY(write_entry(bytes));
  return finish_entry();
}

ArchiveStatus ArchiveWriter::finish_archive() {
  if (entry_) return ArchiveError::invalid("writer-state");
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
  std::uint64_t directory_offset = offset_;
  std::uint64_t directory_size = directory.size();
  if (directory_offset + directory_size + kEndRecordBytes > kMaxArchiveBytes) return ArchiveError::limit("archive-size");
  put32(directory, kEndSignature);
  put16(directory, 0);  // this disk
  put16(directory, 0);  // disk of the central directory
  put16(directory, static_cast<std::uint16_t>(central_.size()));
  put16(directory, static_cast<std::uint16_t>(central_.size()));
  put32(directory, static_cast<std::uint32_t>(directory_size));
  put32(directory, static_cast<std::uint32_t>(directory_offset));
  put16(directory, 0);  // comment length
  ARCHIVE_TRY(output(directory));
  return flush_buffer();
}

}  // namespace backup_archive
