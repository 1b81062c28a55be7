// Proves the streaming reader: it reads back what the writer wrote, calling the sink in order
// with every byte; any cut of the bytes into chunks gives the same result; every single-bit
// flip and every truncation of a small archive is refused or reads the same; and each hostile
// or damaged form the archive format rules out is refused with its own code.

#include "backup_archive/archive_reader.h"

#include <functional>
#include <random>

#include <gtest/gtest.h>

#include "backup_archive/archive_test_support.h"
#include "backup_archive/zip_format.h"

namespace backup_archive {
namespace {

using testing::SampleArchive;

// Keeps every call, so two readings can be compared call for call.
class RecordingSink final : public EntrySink {
 public:
  // Logs only the asset count, which is enough to show that on_manifest ran once and before any
  // entry.
  ArchiveResult<void> on_manifest(const Manifest& manifest) override {
    log += "manifest " + std::to_string(manifest.assets.size()) + "\n";
    return {};
  }
  // The logged offset can be compared with the layout finish reports, and clearing current makes
  // each entry's digest cover only its own bytes.
  ArchiveResult<void> begin_entry(const PlannedEntry& entry, std::uint64_t offset) override {
    log += "begin " + entry.entry_name + " @" + std::to_string(offset) + "\n";
    current.clear();
    return {};
  }
  ArchiveResult<void> write(std::string_view bytes) override {
    current.append(bytes);
    return {};
  }
  // Hashing the bytes gathered since begin_entry lets the log prove that the sink saw exactly the
  // entry's data.
  ArchiveResult<void> end_entry() override {
    log += "end " + sha256_hex_of(current) + "\n";
    return {};
  }
  std::string log;
  std::string current;
};

// The result of one reading: the outcome text, the sink's log, and the archive only when the
// outcome is ok.
struct Reading {
  std::string outcome;  // "ok" or the rendered error
  std::string log;
  std::optional<ReadArchive> archive;
};

// Feeds the bytes split at ascending cut offsets, then finishes. With cuts {10, 20} and 30 bytes
// it feeds [0,10), [10,20) and [20,30). The first refusal ends the reading, keeping the log so
// far.
Reading read_in_chunks(const std::string& bytes, const std::vector<std::size_t>& cuts, std::uint64_t total) {
  ArchiveReader reader(total);
  RecordingSink sink;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= cuts.size(); ++i) {
    std::size_t end = i < cuts.size() ? cuts[i] : bytes.size();
    if (auto refused = reader.feed(std::string_view(bytes).substr(start, end - start), sink); !refused.ok())
      return {render_archive_error(refused.error()), sink.log, std::nullopt};
    start = end;
  }
  auto finished = reader.finish();
  if (!finished.ok()) return {render_archive_error(finished.error()), sink.log, std::nullopt};
  return {"ok", sink.log, std::move(finished).value()};
}

// Announces the byte count itself unless another total is given, which lets tests claim more or
// fewer bytes than they send.
Reading read_whole(const std::string& bytes, std::optional<std::uint64_t> total = std::nullopt) {
  return read_in_chunks(bytes, {}, total.value_or(bytes.size()));
}

TEST(ArchiveReaderTest, ReadsBackWhatTheWriterWrote) {
  SampleArchive sample = testing::small_sample();
  Reading reading = read_whole(sample.bytes);
  ASSERT_EQ(reading.outcome, "ok");
  EXPECT_EQ(reading.archive->manifest, sample.manifest);
  EntryPlan plan = build_entry_plan(sample.manifest, sample.manifest_json.size());
  ASSERT_EQ(reading.archive->entries.size(), plan.size());
  // The sample manifest has two assets. Plan entry 0 is the manifest itself, which gets no begin
  // or end in the log.
  std::string expected_log = "manifest 2\n";
  for (std::size_t i = 0; i < plan.size(); ++i) {
    const EntryLayout& layout = reading.archive->entries[i];
    EXPECT_EQ(layout.source_name, plan[i].source_name);
    EXPECT_EQ(layout.kind, plan[i].kind);
    EXPECT_EQ(layout.size, plan[i].size);
    // The data really lies there.
    std::string data = sample.bytes.substr(layout.data_offset, layout.size);
    // Entry 0's data is the manifest text itself; every later entry is checked by its hash against
    // the plan.
    if (i == 0) {
      EXPECT_EQ(data, sample.manifest_json);
    } else {
      EXPECT_EQ(sha256_hex_of(data), plan[i].sha256);
      expected_log += "begin " + plan[i].entry_name + " @" + std::to_string(layout.data_offset) + "\nend " +
                      plan[i].sha256 + "\n";
    }
  }
  EXPECT_EQ(reading.log, expected_log);
  // The same bytes are read again through NullSink, the sink used by the export's read-back check.
  NullSink null_sink;
  ArchiveReader reader(sample.bytes.size());
  EXPECT_TRUE(reader.feed(sample.bytes, null_sink).ok());
  EXPECT_TRUE(reader.finish().ok());
}

TEST(ArchiveReaderTest, ChunkingDoesNotMatter) {
  SampleArchive sample = testing::small_sample();
  Reading whole = read_whole(sample.bytes);
  std::vector<std::size_t> every_byte;
  // A cut after every byte means each feed carries one byte, so every header is assembled across
  // many calls.
  for (std::size_t i = 1; i < sample.bytes.size(); ++i) every_byte.push_back(i);
  Reading bytewise = read_in_chunks(sample.bytes, every_byte, sample.bytes.size());
  EXPECT_EQ(bytewise.outcome, "ok");
  EXPECT_EQ(bytewise.log, whole.log);
  EXPECT_EQ(bytewise.archive->entries, whole.archive->entries);
  // The fixed seed keeps the 300 random cuttings the same from run to run, and each chunk is 1 to
  // 90 bytes long.
  std::mt19937 random(7);
  for (int round = 0; round < 300; ++round) {
    std::vector<std::size_t> cuts;
    for (std::size_t at = 0;;) {
      at += 1 + random() % 90;
      if (at >= sample.bytes.size()) break;
      cuts.push_back(at);
    }
    Reading split = read_in_chunks(sample.bytes, cuts, sample.bytes.size());
    ASSERT_EQ(split.outcome, "ok") << round;
    ASSERT_EQ(split.log, whole.log) << round;
    ASSERT_EQ(split.archive->entries, whole.archive->entries) << round;
  }
}

TEST(ArchiveReaderTest, EveryBitFlipIsRefusedOrReadsTheSame) {
  SampleArchive sample = testing::small_sample();
  Reading original = read_whole(sample.bytes);
  int refused = 0;
  for (std::size_t at = 0; at < sample.bytes.size(); ++at) {
    for (int bit = 0; bit < 8; ++bit) {
      std::string flipped = sample.bytes;
      // Exactly one bit of one byte differs from the original in each reading.
      flipped[at] = static_cast<char>(flipped[at] ^ (1 << bit));
      Reading reading = read_whole(flipped);
      if (reading.outcome != "ok") {
        ++refused;
        continue;
      }
      ASSERT_EQ(reading.archive->manifest, original.archive->manifest) << at << ":" << bit;
      ASSERT_EQ(reading.archive->entries, original.archive->entries) << at << ":" << bit;
    }
  }
  // Requires every flip to be refused; a 500-byte archive would mean 4000 refused readings.
  EXPECT_EQ(refused, static_cast<int>(sample.bytes.size() * 8)) << "no field is left unchecked";
}

// Each prefix shorter than the archive is read twice: once with the full size announced and once
// with its own length.
TEST(ArchiveReaderTest, EveryTruncationIsRefused) {
  SampleArchive sample = testing::small_sample();
  for (std::size_t length = 0; length < sample.bytes.size(); ++length) {
    // Announced as the whole archive: the missing end shows at finish.
    Reading cut = read_whole(sample.bytes.substr(0, length), sample.bytes.size());
    ASSERT_EQ(cut.outcome, "invalid:truncated") << length;
    // Announced as what was sent: refused on the way, never read as a good archive.
    ASSERT_NE(read_whole(sample.bytes.substr(0, length)).outcome, "ok") << length;
  }
}

// Writes an archive by hand: a manifest text (not checked by the writer) and entries.
std::string archive_of(const std::string& manifest_json, const std::vector<std::pair<std::string, std::string>>& entries,
                       const char* manifest_name = "manifest.json") {
  // Uses the real writer, so the test can craft manifests and entry lists that the writer accepts
  // but the reader must refuse.
  testing::MemoryOutput out;
  ArchiveWriter writer(out, {0x6000, 0x5C97});
  EXPECT_TRUE(writer.add_bytes_entry(manifest_name, manifest_json, std::nullopt).ok());
  for (const auto& [name, bytes] : entries) EXPECT_TRUE(writer.add_bytes_entry(name, bytes, std::nullopt).ok());
  EXPECT_TRUE(writer.finish_archive().ok());
  return out.data;
}

// Overwrites four bytes at the offset with the value in the byte order zip::put32 writes.
void put32_at(std::string& bytes, std::size_t at, std::uint32_t value) {
  std::string le;
  zip::put32(le, value);
  bytes.replace(at, 4, le);
}

void put16_at(std::string& bytes, std::size_t at, std::uint16_t value) {
  std::string le;
  zip::put16(le, value);
  bytes.replace(at, 2, le);
}

TEST(ArchiveReaderTest, DamagedAndHostileArchives) {
  SampleArchive sample = testing::small_sample();
  const std::string& good = sample.bytes;
  EntryPlan plan = build_entry_plan(sample.manifest, sample.manifest_json.size());
  // A 30-byte local header, the 13-byte name manifest.json and the manifest data come first, so
  // the payload entry's header starts right after them.
  const std::size_t data_header = 30 + 13 + sample.manifest_json.size();  // the data entry's local header
  // Adding that header's 30 bytes and the payload's 21-byte name gives the payload's first data
  // byte.
  const std::size_t data_at = data_header + 30 + 21;
  // Counting back from the end, the 22-byte end record and one 46-byte header plus name per
  // planned entry lead to the directory's first header.
  const std::size_t central = good.size() - 22 - [&] {
    std::size_t sum = 0;
    for (const auto& e : plan) sum += 46 + e.entry_name.size();
    return sum;
  }();
  const std::size_t end = good.size() - 22;
  std::string valid_json = sample.manifest_json;
  auto with_manifest = [&](const std::string& json) {
    return archive_of(json, {{"ombrelute-backup.json", sample.payload}});
  };
  auto replaced = [&](std::string text, const std::string& from, const std::string& to) {
    return text.replace(text.find(from), from.size(), to);
  };
  // With no assets, the archive needs only the manifest and the payload entry.
  Manifest no_assets = testing::manifest_for(sample.payload, {});

  struct Case {
    const char* what;
    std::function<std::string()> bytes;
    const char* expected;
  };
  // Each row builds its bytes only when read and names the exact rendered error the reader must
  // give.
  const Case cases[] = {
      {"first entry not the manifest", [&] { return archive_of(valid_json, {}, "manifest.jsox"); }, "invalid:name"},
      {"version 2",
       [&] { return with_manifest(replaced(manifest_text(no_assets), "\"formatVersion\":1", "\"formatVersion\":2")); },
       "newer-version"},
      {"version 0",
       [&] { return with_manifest(replaced(manifest_text(no_assets), "\"formatVersion\":1", "\"formatVersion\":0")); },
       "invalid:manifest-version"},
      {"version as text",
       [&] { return with_manifest(replaced(manifest_text(no_assets), "\"formatVersion\":1", "\"formatVersion\":\"1\"")); },
       "invalid:manifest-version"},
      {"format missing",
       [&] { return with_manifest(replaced(manifest_text(no_assets), "\"format\":\"ombrelute-backup\",", "")); },
       "invalid:manifest-format"},
      {"manifest an array", [&] { return with_manifest("[]"); }, "invalid:manifest-json"},
      {"one entry too many",
       [&] { return archive_of(manifest_text(no_assets), {{"ombrelute-backup.json", sample.payload}, {"x", "y"}}); },
       "invalid:length"},
      {"data-descriptor flag", [&] { std::string b = good; b[6] = 8; return b; }, "invalid:flags"},
      {"deflated", [&] { std::string b = good; b[8] = 8; return b; }, "invalid:method"},
      {"version needed 45", [&] { std::string b = good; b[4] = 45; return b; }, "invalid:version"},
      {"zip64 size", [&] { std::string b = good; put32_at(b, 18, 0xFFFFFFFF); return b; }, "invalid:zip64"},
      {"sizes differ", [&] { std::string b = good; put32_at(b, 22, 3); return b; }, "invalid:size"},
      {"extra field", [&] { std::string b = good; b[28] = 4; return b; }, "invalid:extra"},
      {"data bytes altered", [&] { std::string b = good; b[data_at] ^= 1; return b; }, "invalid:crc"},
      {"data and CRC altered together",
       [&] {
         // Both CRC fields are rewritten to match the altered data, so only the SHA-256 from the
         // manifest can catch the change.
         std::string b = good;
         b[data_at] ^= 1;
         std::uint32_t crc = Crc32::of(std::string_view(b).substr(data_at, sample.payload.size()));
         put32_at(b, data_header + 14, crc);
         // central + 46 + 13 is where the manifest's central header ends, so adding 16 lands on
         // the payload's central CRC field.
         put32_at(b, central + 46 + 13 + 16, crc);
         return b;
       },
       "invalid:sha256"},
      {"entries swapped",
       [&] {
         // The thumb is written where the asset belongs, so the third entry's name no longer
         // matches plan entry 2.
         std::string a = sample.files[0].content, t = sample.files[0].thumb;
         return archive_of(sample.manifest_json, {{"ombrelute-backup.json", sample.payload}, {plan[3].entry_name, t},
                                                  {plan[2].entry_name, a}, {plan[4].entry_name, sample.files[1].content}});
       },
       "invalid:name"},
      {"last entry missing",
       [&] {
         // Without the last entry the archive is shorter than the size the manifest implies, so
         // the length check refuses it at the manifest's end.
         std::string a = sample.files[0].content, t = sample.files[0].thumb;
         return archive_of(sample.manifest_json, {{"ombrelute-backup.json", sample.payload}, {plan[2].entry_name, a},
                                                  {plan[3].entry_name, t}});
       },
       "invalid:length"},
      {"central date differs", [&] { std::string b = good; b[central + 14] ^= 1; return b; }, "invalid:central"},
      {"central name differs", [&] { std::string b = good; b[central + 46] = 'M'; return b; }, "invalid:central-name"},
      {"end record with comment", [&] { std::string b = good; put16_at(b, end + 20, 1); return b; }, "invalid:end-record"},
      {"end record count", [&] { std::string b = good; put16_at(b, end + 8, 9); return b; }, "invalid:end-record"},
      {"signature of another record", [&] { std::string b = good; b[end] = 'P'; b[end + 1] = 'K'; b[end + 2] = 1; b[end + 3] = 2;
                                            // A central-header signature sits where the end
                                            // record's should be; all central headers are already
                                            // read, so on_signature refuses it.
                                            return b; }, "invalid:signature"},
      {"name with a path",
       [&] {
         // A manifest naming "../x" is refused by the manifest check before any entry is taken.
         return with_manifest(replaced(manifest_text(sample.manifest), sample.files[1].name, "../" + sample.files[1].name));
       },
       "invalid:manifest-name"},
  };
  // Each row is read whole, with the announced size equal to its own byte count.
  for (const Case& c : cases) EXPECT_EQ(read_whole(c.bytes()).outcome, c.expected) << c.what;
}

TEST(ArchiveReaderTest, LastPlannedEntryMissingBeforeTheDirectory) {
  // The announced size matches a full archive, but the directory starts where the last entry
  // should: the reader sees a central signature where a local one belongs.
  SampleArchive sample = testing::small_sample();
  EntryPlan plan = build_entry_plan(sample.manifest, sample.manifest_json.size());
  std::size_t last_entry = 0;
  // Sums the 30-byte header, the name and the data of every planned entry but the last, which
  // gives the last entry's header offset.
  for (std::size_t i = 0; i + 1 < plan.size(); ++i) last_entry += 30 + plan[i].entry_name.size() + plan[i].size;
  std::string bytes = sample.bytes;
  // Since one local entry is still missing, all_seen is false and the central branch of
  // on_signature is not taken.
  bytes.replace(last_entry, 4, "PK\x01\x02");
  EXPECT_EQ(read_whole(bytes).outcome, "invalid:signature");
}

TEST(ArchiveReaderTest, SizesAndTrailingBytes) {
  SampleArchive sample = testing::small_sample();
  // Extra bytes after the end record, in the same chunk or a later one.
  EXPECT_EQ(read_in_chunks(sample.bytes + "x", {}, sample.bytes.size()).outcome, "invalid:trailing");
  EXPECT_EQ(read_in_chunks(sample.bytes + "x", {sample.bytes.size()}, sample.bytes.size()).outcome, "invalid:trailing");
  // Announced one byte larger than the archive the manifest implies.
  EXPECT_EQ(read_whole(sample.bytes, sample.bytes.size() + 1).outcome, "invalid:length");
  // A manifest entry claiming 16,777,217 bytes is refused at its header, with nothing buffered.
  std::string header = sample.bytes.substr(0, 30 + 13);
  // Both size fields get the same value, so the header passes the size check and reaches the
  // manifest limit.
  put32_at(header, 18, 16'777'217);
  put32_at(header, 22, 16'777'217);
  // It is refused at the local name, before any data byte arrives; the header is all that is sent.
  EXPECT_EQ(read_whole(header, 4'000'000'000ull).outcome, "limit:manifest");
  put32_at(header, 18, 16'777'216);
  put32_at(header, 22, 16'777'216);
  // At the limit size, the data ends at 43 + 16,777,216, and a total one byte short of room for
  // the 22-byte end record is refused as length.
  EXPECT_EQ(read_whole(header, 16'777'216 + 43 + 21).outcome, "invalid:length");
  // With exactly room for the end record, the header is accepted, and since the data never
  // arrives, finish reports truncated.
  EXPECT_EQ(read_whole(header, 16'777'216 + 43 + 22).outcome, "invalid:truncated");
}

TEST(ArchiveReaderTest, EveryCallAfterAnErrorIsAborted) {
  SampleArchive sample = testing::small_sample();
  std::string bad = sample.bytes;
  bad[6] = 8;
  ArchiveReader reader(bad.size());
  NullSink sink;
  // A flags byte of 8 fails the first local header; a later feed, even of an empty chunk, and
  // finish both answer aborted.
  EXPECT_EQ(render_archive_error(reader.feed(bad, sink).error()), "invalid:flags");
  EXPECT_EQ(render_archive_error(reader.feed("", sink).error()), "invalid:aborted");
  EXPECT_EQ(render_archive_error(reader.finish().error()), "invalid:aborted");
}

// A sink that refuses at a chosen call passes its error through unchanged and stops the reader.
TEST(ArchiveReaderTest, SinkErrorsPassThrough) {
  SampleArchive sample = testing::small_sample();
  struct RefusingSink final : EntrySink {
    int refuse_at;
    int calls = 0;
    explicit RefusingSink(int at) : refuse_at(at) {}
    // Fails on the at-th call of any kind, counting on_manifest, begin_entry, write and end_entry
    // alike.
    ArchiveResult<void> next() { return ++calls == refuse_at ? ArchiveResult<void>(ArchiveError::io("disk-space:7")) : ArchiveResult<void>(); }
    ArchiveResult<void> on_manifest(const Manifest&) override { return next(); }
    ArchiveResult<void> begin_entry(const PlannedEntry&, std::uint64_t) override { return next(); }
    ArchiveResult<void> write(std::string_view) override { return next(); }
    ArchiveResult<void> end_entry() override { return next(); }
  };
  // Fed in one chunk, each entry's data comes as a single write. Calls 1 to 5 are therefore
  // on_manifest, the begin, write and end of the first entry after the manifest, and the next
  // entry's begin.
  for (int at = 1; at <= 5; ++at) {
    RefusingSink sink(at);
    ArchiveReader reader(sample.bytes.size());
    ArchiveResult<void> status = reader.feed(sample.bytes, sink);
    ASSERT_FALSE(status.ok()) << at;
    EXPECT_EQ(render_archive_error(status.error()), "disk-space:7");
    // No sink call happens after the refusing one.
    EXPECT_EQ(sink.calls, at);
    EXPECT_EQ(render_archive_error(reader.feed("", sink).error()), "invalid:aborted");
  }
}

}  // namespace
}  // namespace backup_archive
