#pragma once
// The export's read-back proof of a finished archive file. The streaming reader reads the file
// in order but passes over the entries' data; the entries' CRC-32 and SHA-256 are then proved
// on several threads, each entry read at its place. The answer is the one the streaming reader
// gives reading the whole file from its start: the fault that lies first in the file.

#include <atomic>
#include <cstdint>

#include "backup_archive/archive_reader.h"
#include "file_system/file_system.h"

namespace backup_archive {

// Reads `file`, `size` bytes long, adding every byte read to `done`. A failed read is Io with
// the stage "write" (the stage of the export that made the file); a file shorter than `size`
// is Invalid "truncated".
ArchiveResult<ReadArchive> check_archive_file(file_system::ReadableFile& file, std::uint64_t size,
                                              std::atomic<std::uint64_t>& done, unsigned threads);

}  // namespace backup_archive
