// Proves the export's read-back check against the streaming reader it stands for: on every
// single-bit flip and every cut of a small archive, and on archives with two faults, it answers
// what the streaming reader answers reading the file from its start, whatever the number of
// threads; and it counts every byte of a good archive once.

#include "backup_archive/read_back_check.h"

#include <cerrno>

#include <gtest/gtest.h>

#include "backup_archive/archive_test_support.h"

namespace backup_archive {
namespace {

// A file held in memory; the `fail_at`-th positional read fails with EIO.
class StringFile final : public file_system::ReadableFile {
 public:
  // With the default fail_at of 0 no read ever fails, since the count is at least 1 once
  // incremented. The count is atomic because the check reads from several threads, so the
  // fail_at-th read fails whichever thread makes it.
  explicit StringFile(std::string bytes, int fail_at = 0) : bytes_(std::move(bytes)), fail_at_(fail_at) {}
  // Only positional reads are expected, so any sequential read shows up as an error.
  file_system::IoResult<std::size_t> read(char*, std::size_t) override { return file_system::IoError::other("unused"); }
  file_system::IoResult<std::size_t> read_at(std::uint64_t offset, char* buffer, std::size_t size) override {
    if (++reads_ == fail_at_) return file_system::IoError::from_errno(EIO);
    // A read at or past the end yields zero bytes, which is how a cut file looks short.
    if (offset >= bytes_.size()) return std::size_t{0};
    // std::string::copy copies at most size bytes, so a read near the end comes back short.
    return bytes_.copy(buffer, size, offset);
  }

 private:
  std::string bytes_;
  int fail_at_;
  std::atomic<int> reads_{0};
};

// The reference answer: the whole file is fed in one call and the entries are discarded. A refusal
// during feed is rendered before finish is reached, so both paths compare as plain strings.
std::string streamed(const std::string& bytes, std::uint64_t total) {
  ArchiveReader reader(total);
  NullSink sink;
  if (auto refused = reader.feed(bytes, sink); !refused.ok()) return render_archive_error(refused.error());
  auto read = reader.finish();
  return read.ok() ? "ok" : render_archive_error(read.error());
}

// A fresh file and byte counter for each call, so read counts and fail_at start from zero.
std::string checked(const std::string& bytes, std::uint64_t total, unsigned threads, int fail_at = 0) {
  StringFile file(bytes, fail_at);
  std::atomic<std::uint64_t> done{0};
  auto read = check_archive_file(file, total, done, threads);
  return read.ok() ? "ok" : render_archive_error(read.error());
}

TEST(ReadBackCheckTest, AnswersAsTheStreamingReaderOnEveryFlipAndCut) {
  testing::SampleArchive sample = testing::small_sample();
  const std::string& bytes = sample.bytes;
  for (unsigned threads : {1u, 3u}) {
    for (std::size_t at = 0; at < bytes.size(); ++at) {
      for (int bit = 0; bit < 8; ++bit) {
        std::string flipped = bytes;
        // Each of the 8 bits of each byte is flipped alone, giving 8 × size cases per thread
        // count.
        flipped[at] = static_cast<char>(flipped[at] ^ (1 << bit));
        ASSERT_EQ(checked(flipped, bytes.size(), threads), streamed(flipped, bytes.size()))
            << "byte " << at << " bit " << bit << " threads " << threads;
      }
    }
    // Every strict prefix is checked with the full length declared, so the file is always shorter
    // than the size it is expected to have.
    for (std::size_t length = 0; length < bytes.size(); ++length)
      ASSERT_EQ(checked(bytes.substr(0, length), bytes.size(), threads), "invalid:truncated") << length;
  }
}

TEST(ReadBackCheckTest, TheFaultFirstInTheFileIsTheAnswer) {
  testing::SampleArchive sample = testing::write_sample(
      "{\"todos\":[]}", {testing::stored_file(std::string(3'000'000, 'a'), "bin"),
                         testing::stored_file(std::string(2'500'000, 'b'), "bin"), testing::stored_file("c", "txt")});
  // The offsets of the entries are taken from an undamaged read of the same bytes.
  ReadArchive layout;
  {
    ArchiveReader reader(sample.bytes.size());
    NullSink sink;
    ASSERT_TRUE(reader.feed(sample.bytes, sink).ok());
    layout = std::move(reader.finish()).value();
  }
  EntryPlan plan = build_entry_plan(sample.manifest, sample.manifest_json.size());
  auto data_at = [&](std::size_t entry) { return layout.entries[entry].data_offset; };
  // A local header is 30 fixed bytes followed by the entry name, with no extra field counted. For
  // example, data at 1000 with a 5-character name puts the header at 965.
  auto header_at = [&](std::size_t entry) { return data_at(entry) - 30 - plan[entry].entry_name.size(); };
  // The central directory is taken to begin right after entry 4's data.
  std::uint64_t central = data_at(4) + layout.entries[4].size;
  struct Case {
    const char* what;
    std::vector<std::uint64_t> flips;  // byte positions changed
    const char* expected;
  };
  // Two faults with different answers: the one that lies first in the file wins.
  const std::vector<Case> cases = {
      {"a large entry's last byte, then the next header", {data_at(2) + 2'999'999, header_at(3)}, "invalid:crc"},
      {"a header, then a large entry after it", {header_at(3), data_at(3) + 7}, "invalid:signature"},
      {"an early header, then the payload", {header_at(1) + 4, data_at(1)}, "invalid:version"},
      {"a large entry, then the central directory", {data_at(2) + 5, central}, "invalid:crc"},
      {"the last entry, then the central directory", {data_at(4), central}, "invalid:crc"},
      {"only the central directory", {central}, "invalid:signature"},
  };
  for (const Case& c : cases) {
    std::string damaged = sample.bytes;
    // XOR with 0x10 changes one bit at each listed position.
    for (std::uint64_t at : c.flips) damaged[at] = static_cast<char>(damaged[at] ^ 0x10);
    // The table's expected answer is first confirmed against the streaming reader itself, so the
    // cases cannot drift from it.
    ASSERT_EQ(streamed(damaged, damaged.size()), c.expected) << c.what << " (the streaming reader's own answer)";
    for (unsigned threads : {1u, 2u, 4u}) EXPECT_EQ(checked(damaged, damaged.size(), threads), c.expected) << c.what;
  }
}

TEST(ReadBackCheckTest, GoodArchiveIsReadOnceAndFailedReadsNameTheStage) {
  testing::SampleArchive sample = testing::write_sample(
      "{}", {testing::stored_file(std::string(2'100'000, 'a'), "bin", testing::webp_bytes(100)),
             testing::stored_file("b", "txt")});
  StringFile file(sample.bytes);
  std::atomic<std::uint64_t> done{0};
  // Four threads on an archive holding a 2,100,000-byte entry and a thumbnail, so the entries are
  // spread over several workers.
  auto read = check_archive_file(file, sample.bytes.size(), done, 4);
  ASSERT_TRUE(read.ok()) << render_archive_error(read.error());
  EXPECT_EQ(read.value().manifest, sample.manifest);
  // A byte that was read twice, or an overlap between reads, would push the count above the file
  // size.
  EXPECT_EQ(done.load(), sample.bytes.size()) << "every byte counted once";
  // Failing the 1st, 2nd or 5th read must give the same rendered code, with the stage "write",
  // whichever read fails.
  for (int fail_at : {1, 2, 5}) EXPECT_EQ(checked(sample.bytes, sample.bytes.size(), 2, fail_at), "write:Uncategorized") << fail_at;
}

}  // namespace
}  // namespace backup_archive
