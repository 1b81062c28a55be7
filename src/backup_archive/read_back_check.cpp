#include "backup_archive/read_back_check.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "backup_archive/archive_writer.h"
#include "backup_archive/worker_threads.h"

namespace backup_archive {
namespace {

constexpr std::size_t kCheckBlockBytes = 1'048'576;

// A fault and where in the file the streaming reader would meet it.
struct Fault {
  std::uint64_t position;
  ArchiveError error;
};

ArchiveResult<void> prove_claim(file_system::ReadableFile& file, const EntryDigestClaim& claim, std::string& block,
                          std::atomic<std::uint64_t>& done) {
  Crc32 crc;
  Sha256 sha256;
  for (std::uint64_t at = 0; at < claim.size;) {
    std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), claim.size - at));
    auto got = file.read_at(claim.data_offset + at, block.data(), want);
    if (!got.ok()) return archive_write_error(got.error());
    if (got.value() == 0) return ArchiveError::invalid("truncated");
    std::string_view piece = std::string_view(block).substr(0, got.value());
    crc.update(piece);
    sha256.update(piece);
    at += piece.size();
    done += piece.size();
  }
  // The reader's own order: the CRC-32 first, then the digest.
  if (crc.value() != claim.crc32) return ArchiveError::invalid("crc");
  if (sha256_hex(sha256.finish()) != claim.sha256) return ArchiveError::invalid("sha256");
  return {};
}

}  // namespace

ArchiveResult<ReadArchive> check_archive_file(file_system::ReadableFile& file, std::uint64_t size,
                                              std::atomic<std::uint64_t>& done, unsigned threads) {
  // The structure, in order; the entries' data is passed over and its bytes are counted when proved.
  ArchiveReader reader(size, EntryDigests::by_caller);
  NullSink sink;
  std::optional<Fault> first;
  // Small archives get small buffers.
  std::string block(static_cast<std::size_t>(std::min<std::uint64_t>(kCheckBlockBytes, size)), '\0');
  std::uint64_t position = 0;
  while (!first && position < size) {
    if (std::uint64_t skip = reader.skippable()) {
      if (auto refused = reader.skip_entry_data(sink); !refused.ok()) first = Fault{reader.position(), refused.error()};
      position += skip;
      continue;
    }
    std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), size - position));
    auto got = file.read_at(position, block.data(), want);
    if (!got.ok()) {
      first = Fault{position, archive_write_error(got.error())};
      break;
    }
    if (got.value() == 0) break;
    std::uint64_t passed_before = reader.passed_over();
    if (auto refused = reader.feed(std::string_view(block).substr(0, got.value()), sink); !refused.ok())
      first = Fault{reader.position(), refused.error()};
    // Claimed bytes fed here are counted when they are proved.
    done += got.value() - (reader.passed_over() - passed_before);
    position += got.value();
  }

  // The entries' digests, several at once; only the ones before a fault already found matter.
  const std::vector<EntryDigestClaim>& claims = reader.digest_claims();
  std::vector<ArchiveResult<void>> proved(claims.size());
  std::atomic<std::size_t> next{0};
  run_on_workers(std::min<std::size_t>(threads, std::max<std::size_t>(1, claims.size())), [&] {
    std::string own(block.size(), '\0');
    for (std::size_t i = next++; i < claims.size(); i = next++) {
      if (first && claims[i].data_offset + claims[i].size > first->position) continue;
      proved[i] = prove_claim(file, claims[i], own, done);
    }
  });
  for (std::size_t i = 0; i < claims.size(); ++i) {
    std::uint64_t end = claims[i].data_offset + claims[i].size;
    if (!proved[i].ok() && (!first || end <= first->position)) {
      first = Fault{end, proved[i].error()};
      break;
    }
  }
  if (first) return first->error;
  return reader.finish();
}

}  // namespace backup_archive
