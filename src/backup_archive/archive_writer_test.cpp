// Proves the writer's records byte for byte, its checks in order (state, names, sizes, limits),
// that placed entries filled in any order give the same bytes,
// that a file changing under it ends its entry with Changed, that output failures carry the
// shared I/O error texts, the 4 GiB bounds through a counting output, and that programs nobody
// here wrote (unzip, zipinfo, Python's zipfile) accept what it writes.

#include "backup_archive/archive_writer.h"

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <functional>
#include <unistd.h>

#include <gtest/gtest.h>
#include <zlib.h>

#include "backup_archive/archive_test_support.h"
#include "backup_archive/zip_format.h"

namespace backup_archive {
namespace {

using testing::MemoryOutput;

// A fixed stamp keeps the compared record bytes the same on every run.
const DosStamp kStamp{0xBF7D, 0x5D9F};

// Results become "ok" or the error's text, such as "invalid:writer-state", so cases compare as
// plain strings.
std::string outcome(const ArchiveResult<void>& status) { return status.ok() ? "ok" : render_archive_error(status.error()); }

std::uint16_t u16_at(const std::string& bytes, std::size_t at) {
  // Reads the field at a byte offset of the archive through the zip_format readers.
  return zip::get16(reinterpret_cast<const unsigned char*>(bytes.data()) + at);
}
std::uint32_t u32_at(const std::string& bytes, std::size_t at) {
  return zip::get32(reinterpret_cast<const unsigned char*>(bytes.data()) + at);
}

// The CRC-32 is the ZIP format's: the standard check value, and zlib's value for bytes fed in
// pieces of any size.
TEST(ArchiveWriterTest, Crc32IsTheZipChecksumPieceByPiece) {
  EXPECT_EQ(Crc32::of(""), 0u);
  EXPECT_EQ(Crc32::of("123456789"), 0xCBF43926u);
  // 3,000,017 is not a multiple of any piece size below, so each run ends on a shorter piece.
  std::string bytes(3'000'017, '\0');
  // A xorshift step fills the bytes the same way on every run.
  std::uint64_t state = 88172645463325252ull;
  for (char& c : bytes) {
    state ^= state << 13, state ^= state >> 7, state ^= state << 17;
    c = static_cast<char>(state);
  }
  // zlib's crc32_z over the whole buffer is the reference value.
  uLong expected = crc32_z(0, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size());
  for (std::size_t piece : {1u, 7u, 4096u, 1'048'576u}) {
    Crc32 crc;
    for (std::size_t at = 0; at < bytes.size(); at += piece) crc.update(std::string_view(bytes).substr(at, piece));
    EXPECT_EQ(crc.value(), expected) << piece;
  }
}

TEST(ArchiveWriterTest, WritesTheThreeRecordsExactly) {
  MemoryOutput out;
  ArchiveWriter writer(out, kStamp);
  // One entry has no digest and the other has the matching SHA-256, so both proving paths run.
  ASSERT_EQ(outcome(writer.add_bytes_entry("a/b", "hello", std::nullopt)), "ok");
  ASSERT_EQ(outcome(writer.add_bytes_entry("c", "xy", sha256_hex_of("xy"))), "ok");
  ASSERT_EQ(outcome(writer.finish_archive()), "ok");
  const std::string& z = out.data;
  // Local header of "a/b" at 0, its data at 33; "c" at 38, its data at 69; central at 71.
  const std::uint16_t local[] = {20, 0, 0, 0xBF7D, 0x5D9F};
  // Version 20, no flags, method stored, then the stamp's time and date.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(u16_at(z, 4 + 2 * i), local[i]) << i;
  EXPECT_EQ(u32_at(z, 0), 0x04034B50u);
  EXPECT_EQ(u32_at(z, 14), Crc32::of("hello"));
  EXPECT_EQ(u32_at(z, 18), 5u);
  EXPECT_EQ(u32_at(z, 22), 5u);
  EXPECT_EQ(u16_at(z, 26), 3u);
  EXPECT_EQ(u16_at(z, 28), 0u);
  EXPECT_EQ(z.substr(30, 8), "a/bhello");
  EXPECT_EQ(u32_at(z, 38), 0x04034B50u);
  EXPECT_EQ(z.substr(68, 3), "cxy");
  std::size_t central = 71;
  EXPECT_EQ(u32_at(z, central), 0x02014B50u);
  const std::uint16_t fixed[] = {20, 20, 0, 0, 0xBF7D, 0x5D9F};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(u16_at(z, central + 4 + 2 * i), fixed[i]) << i;
  EXPECT_EQ(u32_at(z, central + 16), Crc32::of("hello"));
  EXPECT_EQ(u32_at(z, central + 20), 5u);
  EXPECT_EQ(u32_at(z, central + 24), 5u);
  EXPECT_EQ(u16_at(z, central + 28), 3u);
  for (std::size_t at : {30, 32, 34, 36}) EXPECT_EQ(u16_at(z, central + at), 0u) << at;
  EXPECT_EQ(u32_at(z, central + 38), 0u);
  EXPECT_EQ(u32_at(z, central + 42), 0u);
  // A central record is 46 bytes plus the name, 49 for "a/b". The second record starts at central
  // + 49, and its local header offset field sits 42 bytes into it.
  EXPECT_EQ(u32_at(z, central + 49 + 42), 38u);  // second record's local header offset
  // The end record is the last 22 bytes, after two central records of 49 and 47 bytes.
  std::size_t end = z.size() - 22;
  EXPECT_EQ(end, central + 49 + 47);
  EXPECT_EQ(u32_at(z, end), 0x06054B50u);
  EXPECT_EQ(u16_at(z, end + 4), 0u);
  EXPECT_EQ(u16_at(z, end + 6), 0u);
  EXPECT_EQ(u16_at(z, end + 8), 2u);
  EXPECT_EQ(u16_at(z, end + 10), 2u);
  EXPECT_EQ(u32_at(z, end + 12), 49u + 47u);
  EXPECT_EQ(u32_at(z, end + 16), central);
  EXPECT_EQ(u16_at(z, end + 20), 0u);
  EXPECT_EQ(writer.offset(), z.size());
  EXPECT_EQ(out.writes, 1) << "small archives leave in one write";
}

TEST(ArchiveWriterTest, ChecksInOrder) {
  struct Case {
    const char* what;
    std::function<ArchiveResult<void>(ArchiveWriter&)> run;
    const char* expected;
  };
  // Each case runs on a fresh writer. Calls before the last one set up the state, and their
  // results are ignored. A name that is both bad and empty reports the name, which fixes the check
  // order.
  const Case cases[] = {
      {"write with none open", [](ArchiveWriter& w) { return w.write_entry("x"); }, "invalid:writer-state"},
      {"finish with none open", [](ArchiveWriter& w) { return w.finish_entry(); }, "invalid:writer-state"},
      {"start while open",
       [](ArchiveWriter& w) { (void)w.start_entry("a", 1, 0, std::nullopt); return w.start_entry("b", 1, 0, std::nullopt); },
       "invalid:writer-state"},
      {"archive while open",
       [](ArchiveWriter& w) { (void)w.start_entry("a", 1, 0, std::nullopt); return w.finish_archive(); },
       "invalid:writer-state"},
      {"bad name before empty", [](ArchiveWriter& w) { return w.start_entry("A", 0, 0, std::nullopt); }, "invalid:writer-name"},
      {"empty", [](ArchiveWriter& w) { return w.start_entry("a", 0, 0, std::nullopt); }, "invalid:writer-empty"},
      {"end reaches 4 GiB - 1",
       [](ArchiveWriter& w) { return w.start_entry("a", 4'294'967'295ull - 31, 0, std::nullopt); }, "limit:archive-size"},
      {"end just below", [](ArchiveWriter& w) { return w.start_entry("a", 4'294'967'294ull - 31, 0, std::nullopt); }, "ok"},
      {"size overflows", [](ArchiveWriter& w) { return w.start_entry("a", UINT64_MAX - 5, 0, std::nullopt); },
       "limit:archive-size"},
      {"one byte too many",
       [](ArchiveWriter& w) { (void)w.start_entry("a", 2, Crc32::of("ab"), std::nullopt); (void)w.write_entry("ab");
                              // Two bytes already fill the declared size, so take refuses the
                              // third.
                              return w.write_entry("c"); }, "changed:size"},
      {"too few bytes",
       [](ArchiveWriter& w) { (void)w.start_entry("a", 2, Crc32::of("ab"), std::nullopt); (void)w.write_entry("a");
                              // One of two bytes arrived, so finish reports the size before
                              // looking at the CRC.
                              return w.finish_entry(); }, "changed:size"},
      {"same length, other bytes",
       [](ArchiveWriter& w) { (void)w.start_entry("a", 2, Crc32::of("ab"), sha256_hex_of("ab")); (void)w.write_entry("ax");
                              // The CRC is checked before the SHA-256, so with both wrong the CRC
                              // is named.
                              return w.finish_entry(); }, "changed:crc"},
      {"digest differs",
       [](ArchiveWriter& w) { return w.add_bytes_entry("a", "ab", std::string(64, '0')); }, "changed:sha256"},
      {"no digest is never checked", [](ArchiveWriter& w) { return w.add_bytes_entry("a", "ab", std::nullopt); }, "ok"},
      {"entry closed after a failed finish",
       [](ArchiveWriter& w) { (void)w.add_bytes_entry("a", "ab", std::string(64, '0')); return w.finish_entry(); },
       "invalid:writer-state"},
      {"digest state fresh after a failure",
       [](ArchiveWriter& w) {
         (void)w.start_entry("a", 2, Crc32::of("ab"), sha256_hex_of("ab"));
         (void)w.write_entry("a");
         (void)w.finish_entry();
         // Each entry gets a new EntryProof, so the failed entry leaves no hashing state behind.
         return w.add_bytes_entry("b", "cd", sha256_hex_of("cd"));
       }, "ok"},
  };
  for (const Case& c : cases) {
    MemoryOutput out;
    ArchiveWriter writer(out, kStamp);
    EXPECT_EQ(outcome(c.run(writer)), c.expected) << c.what;
  }
}

TEST(ArchiveWriterTest, NamesAreRefusedBeforeAnythingIsWritten) {
  // Each name breaks one naming rule; the offset staying 0 shows that no header went out before
  // the refusal.
  for (const char* name : {"Manifest.json", "/a", "a/", "a//b", "a/./b", "a/../b", "", "a\\b"}) {
    MemoryOutput out;
    ArchiveWriter writer(out, kStamp);
    EXPECT_EQ(outcome(writer.start_entry(name, 1, 0, std::nullopt)), "invalid:writer-name") << name;
    EXPECT_EQ(writer.offset(), 0u);
  }
  MemoryOutput out;
  ArchiveWriter writer(out, kStamp);
  // 64 characters is the longest accepted name.
  EXPECT_EQ(outcome(writer.start_entry(std::string(65, 'a'), 1, 0, std::nullopt)), "invalid:writer-name");
  EXPECT_EQ(outcome(writer.start_entry(std::string(64, 'a'), 1, 0, std::nullopt)), "ok");
}

// Placed entries, filled in any order, give the bytes of the same entries written one after the
// other; their proofs and the archive's end follow the rules of started entries.
TEST(ArchiveWriterTest, PlacedEntriesWriteTheSameBytesInAnyOrder) {
  // small_sample has two assets and one thumbnail, which are placed below; the manifest and
  // payload are written as started entries.
  testing::SampleArchive sample = testing::small_sample();
  MemoryOutput out;
  ArchiveWriter writer(out, {0x6000, 0x5C97});
  std::vector<std::pair<PlacedEntry, std::string>> placed;
  for (const PlannedEntry& entry : build_entry_plan(sample.manifest, sample.manifest_json.size())) {
    if (entry.kind == EntryKind::manifest) {
      ASSERT_TRUE(writer.add_bytes_entry(entry.entry_name, sample.manifest_json, std::nullopt).ok());
    } else if (entry.kind == EntryKind::data) {
      ASSERT_TRUE(writer.add_bytes_entry(entry.entry_name, sample.payload, entry.sha256).ok());
    } else {
      const testing::StoredFile& file = sample.files[entry.asset_index];
      std::string bytes = entry.kind == EntryKind::asset ? file.content : file.thumb;
      // Same plan, names, digests and stamp as write_sample, so only the placing differs and the
      // bytes must match.
      auto made = writer.place_entry(entry.entry_name, bytes.size(), Crc32::of(bytes), entry.sha256);
      ASSERT_TRUE(made.ok());
      placed.emplace_back(std::move(made).value(), bytes);
    }
  }
  EXPECT_EQ(outcome(writer.finish_archive()), "invalid:writer-state") << "placed entries still open";
  // Last entry first, each in two pieces.
  for (auto it = placed.rbegin(); it != placed.rend(); ++it) {
    std::string_view bytes = it->second;
    // Three bytes, then the rest, test offsets within an entry; every asset and thumbnail here is
    // longer than three bytes.
    ASSERT_EQ(outcome(it->first.write(bytes.substr(0, 3))), "ok");
    ASSERT_EQ(outcome(it->first.write(bytes.substr(3))), "ok");
    ASSERT_EQ(outcome(it->first.finish()), "ok");
  }
  ASSERT_EQ(outcome(writer.finish_archive()), "ok");
  // Filling the entries out of order gives the same file, because each piece lands at its offset
  // and MemoryOutput pads any gap.
  EXPECT_EQ(out.data, sample.bytes);
}

TEST(ArchiveWriterTest, PlacedEntryChecks) {
  struct Case {
    const char* what;
    std::function<std::string(PlacedEntry&, ArchiveWriter&)> run;
    const char* expected;
  };
  // Each case gets a fresh writer with entry "a" placed for "ab", with its CRC and SHA-256.
  const std::vector<Case> cases = {
      {"one byte too many", [](PlacedEntry& e, ArchiveWriter&) { (void)e.write("ab"); return outcome(e.write("c")); },
       "changed:size"},
      {"too few bytes", [](PlacedEntry& e, ArchiveWriter&) { (void)e.write("a"); return outcome(e.finish()); },
       "changed:size"},
      {"same length, other bytes", [](PlacedEntry& e, ArchiveWriter&) { (void)e.write("ax"); return outcome(e.finish()); },
       "changed:crc"},
      {"a failed entry keeps the archive open",
       [](PlacedEntry& e, ArchiveWriter& w) { (void)e.write("ax"); (void)e.finish(); return outcome(w.finish_archive()); },
       "invalid:writer-state"},
      {"an abandoned entry keeps the archive open",
       [](PlacedEntry& e, ArchiveWriter& w) { (void)e.write("a"); return outcome(w.finish_archive()); },
       "invalid:writer-state"},
      {"written after finishing",
       [](PlacedEntry& e, ArchiveWriter&) { (void)e.write("ab"); (void)e.finish(); return outcome(e.write("c")); },
       "invalid:writer-state"},
      {"finished entry lets the archive end",
       [](PlacedEntry& e, ArchiveWriter& w) { (void)e.write("ab"); (void)e.finish(); return outcome(w.finish_archive()); },
       "ok"},
      {"the next entry starts before the placed one is written",
       [](PlacedEntry& e, ArchiveWriter& w) {
         // A started entry goes in after the placed entry's skipped data while the placed bytes
         // are still unwritten.
         std::string next = outcome(w.add_bytes_entry("b", "cd", sha256_hex_of("cd")));
         (void)e.write("ab");
         std::string placed = outcome(e.finish());
         return next + " " + placed + " " + outcome(w.finish_archive());
       },
       "ok ok ok"},
  };
  for (const Case& c : cases) {
    MemoryOutput out;
    ArchiveWriter writer(out, kStamp);
    auto placed = writer.place_entry("a", 2, Crc32::of("ab"), sha256_hex_of("ab"));
    ASSERT_TRUE(placed.ok()) << c.what;
    EXPECT_EQ(c.run(placed.value(), writer), c.expected) << c.what;
  }
  // Placing checks what starting checks, and a placed entry's failed write names the disk.
  MemoryOutput out;
  ArchiveWriter writer(out, kStamp);
  EXPECT_EQ(render_archive_error(writer.place_entry("A", 2, 0, std::nullopt).error()), "invalid:writer-name");
  EXPECT_EQ(render_archive_error(writer.place_entry("a", 0, 0, std::nullopt).error()), "invalid:writer-empty");
  // A size of 0xFFFFFFFF puts the end past the 32-bit bound at once.
  EXPECT_EQ(render_archive_error(writer.place_entry("a", 0xFFFFFFFFull, 0, std::nullopt).error()), "limit:archive-size");
  auto placed = writer.place_entry("a", 2, Crc32::of("ab"), std::nullopt);
  ASSERT_TRUE(placed.ok());
  out.fail_errno = ENOSPC;
  // place_entry flushed the header, so written already counts it, and any further byte fails.
  out.fail_after = out.written;
  // ENOSPC renders as "disk-full" through archive_write_error.
  EXPECT_EQ(outcome(placed.value().write("ab")), "disk-full");
}

TEST(ArchiveWriterTest, EntryLimit) {
  // The output only counts bytes; 65,534 entries are never held.
  MemoryOutput out(false);
  ArchiveWriter writer(out, kStamp);
  // 65,534 entries are accepted and the next is refused, so the end record's 16-bit counts always
  // fit.
  for (int i = 0; i < 65'534; ++i) ASSERT_EQ(outcome(writer.add_bytes_entry("e", "x", std::nullopt)), "ok") << i;
  EXPECT_EQ(outcome(writer.start_entry("e", 1, 0, std::nullopt)), "limit:entries");
  EXPECT_EQ(outcome(writer.finish_archive()), "ok");
  // Each entry costs 32 local bytes (30 header, 1 name, 1 data) and 47 central bytes, 79 in all,
  // plus the 22-byte end record.
  EXPECT_EQ(writer.offset(), 22u + 65'534u * (76 + 2 + 1));
}

TEST(ArchiveWriterTest, OutputFailuresCarryTheSharedTexts) {
  struct Case {
    int code;
    std::uint64_t after;
    const char* expected;
  };
  // ENOSPC and EDQUOT share "disk-full"; other errnos render as "write:" followed by the error's
  // kind.
  for (Case c : {Case{ENOSPC, 0, "disk-full"}, Case{EDQUOT, 0, "disk-full"}, Case{EACCES, 0, "write:PermissionDenied"},
                 Case{EIO, 2'000'000, "write:Uncategorized"}}) {
    MemoryOutput out;
    out.fail_errno = c.code;
    out.fail_after = c.after;
    ArchiveWriter writer(out, kStamp);
    std::string big(3'000'000, 'b');
    ArchiveResult<void> status = writer.add_bytes_entry("big", big, std::nullopt);
    // A failure can surface only at finish_archive when the bytes were still buffered, so both
    // steps count.
    if (status.ok()) status = writer.finish_archive();
    EXPECT_EQ(outcome(status), c.expected) << c.code;
  }
}

// The 4 GiB bound with real bytes through a counting output: an archive of exactly
// 4,294,967,294 bytes is finished; one byte more is refused when the directory is written.
TEST(ArchiveWriterTest, LargestArchiveThroughACountingOutput) {
  // One 1 MiB block of zeros is reused for every write, so gigabytes pass without being held.
  const std::string block(kOutputBufferBytes, '\0');
  auto write_zeros = [&](std::uint64_t size) {
    MemoryOutput out(false);
    ArchiveWriter writer(out, kStamp);
    // The expected CRC is built from the block's CRC with crc32_combine instead of hashing every
    // byte.
    uLong crc = crc32(0, nullptr, 0);
    uLong block_crc = crc32(0, reinterpret_cast<const Bytef*>(block.data()), static_cast<uInt>(block.size()));
    std::uint64_t whole = size / block.size(), rest = size % block.size();
    for (std::uint64_t i = 0; i < whole; ++i) crc = crc32_combine(crc, block_crc, static_cast<z_off_t>(block.size()));
    crc = crc32_combine(crc, crc32(0, reinterpret_cast<const Bytef*>(block.data()), static_cast<uInt>(rest)),
                        static_cast<z_off_t>(rest));
    EXPECT_EQ(outcome(writer.start_entry("a", size, static_cast<std::uint32_t>(crc), std::nullopt)), "ok");
    for (std::uint64_t i = 0; i < whole; ++i) EXPECT_TRUE(writer.write_entry(block).ok());
    EXPECT_TRUE(writer.write_entry(std::string_view(block).substr(0, rest)).ok());
    EXPECT_EQ(outcome(writer.finish_entry()), "ok");
    std::string result = outcome(writer.finish_archive());
    return std::make_pair(result, out.written);
  };
  // An entry named "a" costs 78 bytes beyond its data (31 local, 47 central), and the end record
  // adds 22, so this size makes the archive exactly 4,294,967,294 bytes.
  const std::uint64_t exact = 4'294'967'294ull - 22 - 78;
  auto [accepted, written] = write_zeros(exact);
  EXPECT_EQ(accepted, "ok");
  EXPECT_EQ(written, 4'294'967'294ull);
  // One byte more still passes open_entry, whose end counts only the header, name and data, so
  // finish_archive is the step that refuses it.
  EXPECT_EQ(write_zeros(exact + 1).first, "limit:archive-size");
}

// Runs `command` and answers its exit status and output.
std::pair<int, std::string> run(const std::string& command) {
  std::string output;
  // Standard error is merged in, so failures show the tools' own messages.
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return {-1, ""};
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  // pclose answers the command's wait status, which is 0 only for a clean exit.
  return {::pclose(pipe), output};
}

TEST(ArchiveWriterTest, OtherProgramsReadWhatItWrites) {
  // command -v exits non-zero when any tool is absent, and the test is then skipped instead of
  // failed.
  if (run("command -v unzip && command -v zipinfo && command -v python3").first != 0)
    GTEST_SKIP() << "unzip, zipinfo or python3 missing";
  testing::SampleArchive sample = testing::write_sample(
      std::string(300'000, 'p'), {testing::stored_file(std::string(2'500'000, 'x'), "png", testing::webp_bytes(64)),
                                  testing::stored_file("a text file", "txt")},
      dos_stamp({2026, 12, 31, 23, 59, 59}));
  char path[] = "/tmp/archive_writer_test.XXXXXX";
  // mkstemp fills in the Xs and creates the file, giving the outside tools a real path.
  int fd = ::mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, sample.bytes.data(), sample.bytes.size()), static_cast<ssize_t>(sample.bytes.size()));
  ::close(fd);
  std::string file = path;

  auto [tested, test_output] = run("unzip -t " + file);
  EXPECT_EQ(tested, 0) << test_output;
  EXPECT_NE(test_output.find("No errors detected"), std::string::npos) << test_output;

  auto [listed, info] = run("zipinfo -v " + file);
  EXPECT_EQ(listed, 0) << info;
  for (const char* field : {"compression method:                             none (stored)",
                            "file last modified on (DOS date/time):          2026 Dec 31 23:59:58",
                            "extended local header:                          no",
                            "length of extra field:                          0 bytes",
                            "length of file comment:                         0 characters",
                            "minimum software version required to extract:   2.0",
                            "There is no zipfile comment."}) {
    EXPECT_NE(info.find(field), std::string::npos) << field << "\n" << info;
  }

  auto [read, python_output] = run(
      "python3 -c \"import zipfile,sys,zlib\n"
      "z=zipfile.ZipFile(sys.argv[1])\n"
      "assert z.testzip() is None\n"
      "for i in z.infolist():\n"
      "  d=z.read(i)\n"
      "  assert zlib.crc32(d)==i.CRC and len(d)==i.file_size and i.compress_type==0, i\n"
      "  print(i.filename, i.file_size, '%08x' % i.CRC)\n\" " + file);
  EXPECT_EQ(read, 0) << python_output;
  std::string expected;
  // One expected prefix per planned entry: name, size and a trailing space.
  for (const PlannedEntry& entry : build_entry_plan(sample.manifest, sample.manifest_json.size())) {
    expected += entry.entry_name + " " + std::to_string(entry.size) + " ";
  }
  // Names and sizes in plan order; the CRC column was checked by Python against its own zlib.
  std::string names_and_sizes;
  std::size_t start = 0;
  while (start < python_output.size()) {
    std::size_t line_end = python_output.find('\n', start);
    std::string line = python_output.substr(start, line_end - start);
    // Cutting at the last space drops the CRC column but keeps the space, matching the expected
    // form.
    names_and_sizes += line.substr(0, line.rfind(' ') + 1);
    start = line_end + 1;
  }
  EXPECT_EQ(names_and_sizes, expected) << python_output;
  std::remove(path);
}

}  // namespace
}  // namespace backup_archive
