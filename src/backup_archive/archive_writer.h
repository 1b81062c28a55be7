#pragma once
// The streaming ZIP writer of backup archives: stored entries only, in a fixed layout, each
// entry's declared size, CRC-32 and (when given) SHA-256 proved again while its bytes stream
// through a 1 MiB output buffer into a file.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backup_archive/archive_error.h"
#include "backup_archive/checksums.h"
#include "backup_archive/dos_time.h"
#include "data_backup/file_system.h"

namespace backup_archive {

inline constexpr std::size_t kOutputBufferBytes = 1'048'576;

class ArchiveWriter {
 public:
  // Writes into `file` (newly created, empty) from offset 0; every record carries `stamp`.
  ArchiveWriter(data_backup::WritableFile& file, DosStamp stamp);
  // As above, with the stamp of the local wall clock now.
  explicit ArchiveWriter(data_backup::WritableFile& file);

  ArchiveStatus start_entry(std::string_view name, std::uint64_t size, std::uint32_t crc32,
                            std::optional<std::string_view> sha256);
  ArchiveStatus write_entry(std::string_view bytes);
  ArchiveStatus finish_entry();
  ArchiveStatus add_bytes_entry(std::string_view name, std::string_view bytes, std::optional<std::string_view> sha256);
  // Writes the central directory and the end record, and writes out the output buffer.
  ArchiveStatus finish_archive();

  // Bytes handed to the output so far, buffered or written.
  std::uint64_t offset() const { return offset_; }
  DosStamp stamp() const { return stamp_; }

 private:
  struct CentralRecord {
    std::string name;
    std::uint32_t crc32;
    std::uint32_t size;
    std::uint32_t header_offset;
  };
  struct OpenEntry {
    std::uint64_t declared;
    std::uint64_t written;
    Crc32 crc;
    std::uint32_t expected_crc;
    std::optional<std::string> expected_sha256;
  };

  ArchiveStatus output(std::string_view bytes);
  ArchiveStatus flush_buffer();

  data_backup::WritableFile& file_;
  DosStamp stamp_;
  std::uint64_t offset_ = 0;
  std::string buffer_;
  std::vector<CentralRecord> central_;
  std::optional<OpenEntry> entry_;
  Sha256 sha256_;
};

}  // namespace backup_archive
