#pragma once
// The streaming ZIP writer of backup archives: stored entries only, in a fixed layout, each
// entry's declared size, CRC-32 and (when given) SHA-256 proved again while its bytes stream
// through a 1 MiB output buffer into a file. Since every entry's size is known before it starts,
// an entry may also be placed: its header is written and its bytes are written later at their
// place in the file, proved the same way, possibly on another thread while the writer goes on.

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backup_archive/archive_error.h"
#include "backup_archive/checksums.h"
#include "backup_archive/dos_time.h"
#include "file_system/file_system.h"

namespace backup_archive {

inline constexpr std::size_t kOutputBufferBytes = 1'048'576;

// The proof of one entry's bytes as they pass: no more than the declared size, then exactly it,
// the declared CRC-32 and, when one is expected, the SHA-256 (computed only then).
class EntryProof {
 public:
  EntryProof(std::uint64_t declared, std::uint32_t crc32, std::optional<std::string_view> sha256);
  // Changed "size" (and nothing taken) when the bytes run past the declared size.
  ArchiveResult<void> take(std::string_view bytes);
  // Changed "size", "crc" or "sha256", in that order.
  ArchiveResult<void> finish();
  std::uint64_t taken() const { return taken_; }

 private:
  std::uint64_t declared_;
  std::uint64_t taken_ = 0;
  Crc32 crc_;
  std::uint32_t expected_crc_;
  std::optional<std::string> expected_sha256_;
  Sha256 sha256_;
};

class ArchiveWriter;

// An entry placed by ArchiveWriter::place_entry: its bytes go straight to their place in the file.
// Entries placed apart may be written on different threads at once; the writer must outlive them.
class PlacedEntry {
 public:
  PlacedEntry(PlacedEntry&&) = default;
  // As write_entry: proves the bytes, then writes them after the ones before.
  ArchiveResult<void> write(std::string_view bytes);
  // As finish_entry; only a successful finish lets the archive be finished.
  ArchiveResult<void> finish();

 private:
  friend class ArchiveWriter;
  PlacedEntry(file_system::WritableFile& file, std::uint64_t data_offset, EntryProof proof,
              std::atomic<std::size_t>& unfinished)
      : file_(&file), data_offset_(data_offset), proof_(std::move(proof)), unfinished_(&unfinished) {}

  file_system::WritableFile* file_;
  std::uint64_t data_offset_;
  EntryProof proof_;
  std::atomic<std::size_t>* unfinished_;
  bool finished_ = false;
};

class ArchiveWriter {
 public:
  // Writes into `file` (newly created, empty) from offset 0; every record carries `stamp`.
  ArchiveWriter(file_system::WritableFile& file, DosStamp stamp);
  // As above, with the stamp of the local wall clock now.
  explicit ArchiveWriter(file_system::WritableFile& file);

  ArchiveResult<void> start_entry(std::string_view name, std::uint64_t size, std::uint32_t crc32,
                            std::optional<std::string_view> sha256);
  ArchiveResult<void> write_entry(std::string_view bytes);
  ArchiveResult<void> finish_entry();
  ArchiveResult<void> add_bytes_entry(std::string_view name, std::string_view bytes, std::optional<std::string_view> sha256);
  // Checks and writes the header as start_entry does, then goes past the entry's bytes at once:
  // they are written through the answer, and the next entry may start meanwhile.
  ArchiveResult<PlacedEntry> place_entry(std::string_view name, std::uint64_t size, std::uint32_t crc32,
                                         std::optional<std::string_view> sha256);
  // Writes the central directory and the end record, and writes out the output buffer. Invalid
  // "writer-state" while an entry is open or a placed entry has not finished successfully.
  ArchiveResult<void> finish_archive();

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
  // The checks of start_entry and the local header; the proof of the entry's bytes.
  ArchiveResult<EntryProof> open_entry(std::string_view name, std::uint64_t size, std::uint32_t crc32,
                                       std::optional<std::string_view> sha256);
  ArchiveResult<void> output(std::string_view bytes);
  ArchiveResult<void> flush_buffer();

  file_system::WritableFile& file_;
  DosStamp stamp_;
  std::uint64_t offset_ = 0;
  // The buffer holds the bytes from buffer_offset_ up to offset_.
  std::uint64_t buffer_offset_ = 0;
  std::string buffer_;
  std::vector<CentralRecord> central_;
  std::optional<EntryProof> entry_;
  std::atomic<std::size_t> unfinished_placed_{0};
};

// The text of a failed write of the archive file ("disk-full" or "write:" and the error's kind).
ArchiveError archive_write_error(const file_system::IoError& error);

}  // namespace backup_archive
