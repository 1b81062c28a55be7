// Proves the snapshot file format and the file rules below the commands: the envelope's exact
// text and every verification error, FNV-1a 64, UTC stamps, generation listing, writing and
// pruning, preserve slugs and pruning, and the sweep that promotes a complete newer temporary
// file in "current" and removes every other one.

#include "data_backup/snapshot_files.h"

#include <cerrno>

#include <gtest/gtest.h>

#include "file_system/memory_file_system.h"
#include "shell/json.h"

namespace data_backup {
namespace {

// All test paths hang below this folder, with the tier names appended to it the same way
// tier_folder does.
const std::filesystem::path backup = "/data/data-backup";

// The version and a small time are fixed, so each case varies only the domain, the rev and the
// data.
std::string envelope_text(std::string_view domain, std::uint64_t rev, std::string_view data, std::uint64_t time = 5) {
  return encode_envelope(domain, rev, data, time, "1.4.5").text;
}

// The empty input must return the starting value, and the other values pin the xor-then-multiply
// order; 0x1f checks the zero padding.
TEST(Fnv1a64Test, MatchesPublishedValues) {
  EXPECT_EQ(fnv1a64(""), 0xcbf29ce484222325ULL);
  EXPECT_EQ(fnv1a64("a"), 0xaf63dc4c8601ec8cULL);
  EXPECT_EQ(fnv1a64("foobar"), 0x85944171f73967e8ULL);
  EXPECT_EQ(fnv64_text(0xaf63dc4c8601ec8cULL), "af63dc4c8601ec8c");
  EXPECT_EQ(fnv64_text(0x1f), "000000000000001f");
}

TEST(EnvelopeTest, EncodesCompactlyInFieldOrderAndReadsBack) {
  // é is two bytes, so the nine-character data has len 10; the data's quotes come back escaped
  // inside the string.
  EncodedEnvelope encoded = encode_envelope("todos", 7, "{\"a\":\"é\"}", 1709633730250, "1.4.5");
  EXPECT_EQ(encoded.text,
            "{\"format\":1,\"domain\":\"todos\",\"rev\":7,\"saved_at_ms\":1709633730250,\"app_version\":\"1.4.5\","
            "\"len\":10,\"fnv64\":\"" +
                fnv64_text(fnv1a64("{\"a\":\"é\"}")) + "\",\"data\":\"{\\\"a\\\":\\\"é\\\"}\"}");
  EXPECT_EQ(encoded.hash, fnv1a64("{\"a\":\"é\"}"));

  auto envelope = parse_envelope(encoded.text);
  ASSERT_TRUE(envelope.ok()) << envelope.error();
  EXPECT_EQ(envelope.value().format, 1u);
  EXPECT_EQ(envelope.value().domain, "todos");
  EXPECT_EQ(envelope.value().rev, 7u);
  EXPECT_EQ(envelope.value().saved_at_ms, 1709633730250u);
  EXPECT_EQ(envelope.value().app_version, "1.4.5");
  EXPECT_EQ(envelope.value().len, 10u);
  EXPECT_EQ(envelope.value().data, "{\"a\":\"é\"}");
}

// The envelope writer escapes the data itself (it is large); its text must equal the JSON
// library's compact form for every kind of character.
TEST(EnvelopeTest, TextEqualsTheJsonLibrarysCompactForm) {
  // The cases cover empty data, both escaped characters, every kind of control byte plus 0x7f,
  // multi-byte characters and nested JSON text.
  const std::string datas[] = {"", "plain", "q\"b\\s/", std::string("\x00\x01\x1f\x7f\b\f\n\r\t", 9),
                               "한국어 😀 é", "{\"todos\":[{\"id\":\"a\",\"text\":\"x\\ny\"}]}"};
  for (const std::string& data : datas) {
    shell::Json expected = shell::Json::object();
    expected["format"] = 1;
    expected["domain"] = "wid\"gets";
    // The largest 64-bit rev and a quote in the domain check number formatting and escaping
    // outside the data.
    expected["rev"] = 18446744073709551615ULL;
    expected["saved_at_ms"] = 0;
    expected["app_version"] = "1.4.5";
    expected["len"] = data.size();
    expected["fnv64"] = fnv64_text(fnv1a64(data));
    expected["data"] = data;
    std::string text = encode_envelope("wid\"gets", 18446744073709551615ULL, data, 0, "1.4.5").text;
    EXPECT_EQ(text, shell::to_json_text(expected));
    auto envelope = parse_envelope(text);
    ASSERT_TRUE(envelope.ok()) << envelope.error();
    EXPECT_EQ(envelope.value().data, data);
  }
}

// The data comes first, the keys arrive in reverse order, and an unknown key holds nested values;
// all of this must be accepted.
TEST(EnvelopeTest, ReaderTakesAnyOrderAndIgnoresUnknownKeys) {
  std::string hash = fnv64_text(fnv1a64("x"));
  auto envelope = parse_envelope("{\"data\":\"x\",\"extra\":[1,{}],\"fnv64\":\"" + hash +
                                 "\",\"len\":1,\"app_version\":\"0\",\"saved_at_ms\":0,\"rev\":3,\"domain\":\"trays\","
                                 "\"format\":1}");
  ASSERT_TRUE(envelope.ok()) << envelope.error();
  EXPECT_EQ(envelope.value().rev, 3u);
  EXPECT_EQ(envelope.value().domain, "trays");
}

TEST(EnvelopeTest, VerificationErrors) {
  const std::string data = "日本";  // 2 characters, 6 bytes
  const std::string hash = fnv64_text(fnv1a64(data));
  // Builds an envelope text from the given format, len and hash texts, with an optional tail of
  // extra members before the closing brace.
  auto text = [&](std::string format, std::string len, std::string fnv, std::string tail = "") {
    return "{\"format\":" + format + ",\"domain\":\"todos\",\"rev\":1,\"saved_at_ms\":2,\"app_version\":\"1.4.5\"," +
           "\"len\":" + len + ",\"fnv64\":\"" + fnv + "\",\"data\":\"" + data + "\"" + tail + "}";
  };
  std::string upper = hash;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Dropping the first digit leaves 15 characters, and appending "0" makes a 16-digit text that is
  // expected to fail the checksum against this data.
  const std::string unpadded = fnv64_text(fnv1a64("")).substr(1);
  struct Case {
    std::string name;
    std::string text;
    std::string error;
  };
  // A repeated key, a rev given as text, a negative len and a fractional format never reach the
  // later checks; they all answer "parse".
  const Case cases[] = {
      {"valid", text("1", "6", hash), ""},
      {"not json", "{\"format\":1,", "parse"},
      {"not an object", "[1]", "parse"},
      {"missing app_version",
       "{\"format\":1,\"domain\":\"todos\",\"rev\":1,\"saved_at_ms\":2,\"len\":6,\"fnv64\":\"" + hash +
           "\",\"data\":\"" + data + "\"}",
       "parse"},
      {"repeated key", text("1", "6", hash, ",\"rev\":1"), "parse"},
      {"rev as string", text("1", "6", hash, "").replace(text("1", "6", hash).find("\"rev\":1"), 7, "\"rev\":\"1\""),
       "parse"},
      {"negative len", text("1", "-6", hash), "parse"},
      {"fractional format", text("1.5", "6", hash), "parse"},
      {"format 2", text("2", "6", hash), "format"},
      {"len in characters", text("1", "2", hash), "len"},
      {"upper-case fnv64", text("1", "6", upper), "checksum"},
      {"unpadded fnv64", text("1", "6", hash.substr(0, 15)), "checksum"},
      {"another text's hash", text("1", "6", unpadded + "0"), "checksum"},
  };
  for (const Case& c : cases) {
    auto envelope = parse_envelope(c.text);
    // A valid text expects the empty string, so one comparison covers success and every error.
    EXPECT_EQ(envelope.ok() ? "" : envelope.error(), c.error) << c.name;
  }
}

TEST(EnvelopeTest, ReadErrorsNameTheKind) {
  file_system::MemoryFileSystem fs;
  EXPECT_EQ(read_envelope(fs, "/missing.json").error(), "read:entity not found");
  fs.add_file("/f.json", envelope_text("todos", 1, "x"));
  // This failure has no path and hits the next read only, so the read after it succeeds.
  fs.fail(file_system::FileOp::ReadFile, EACCES);
  EXPECT_EQ(read_envelope(fs, "/f.json").error(), "read:permission denied");
  EXPECT_TRUE(read_envelope(fs, "/f.json").ok());
}

TEST(TimeStampsTest, UtcStampsOfMilliseconds) {
  struct Case {
    std::uint64_t ms;
    std::string second;
  };
  // The cases cover the epoch, a sub-second time, the last second of the 2000 leap day, a year's
  // first day, and 2100-03-01, which follows a February with no leap day.
  const Case cases[] = {
      {0, "19700101000000"},
      {999, "19700101000000"},
      {951868799000, "20000229235959"},
      {946598400000, "19991231000000"},
      {1709633730250, "20240305101530"},
      {4107546123000, "21000301010203"},
  };
  for (const Case& c : cases) {
    TimeStamps stamps = time_stamps(c.ms);
    EXPECT_EQ(stamps.second, c.second) << c.ms;
    // The hour and day stamps must be prefixes of the second stamp.
    EXPECT_EQ(stamps.hour, c.second.substr(0, 10)) << c.ms;
    EXPECT_EQ(stamps.day, c.second.substr(0, 8)) << c.ms;
  }
}

TEST(ListGenerationsTest, KeepsOnlyTheDomainsWellFormedNamesOldestFirst) {
  file_system::MemoryFileSystem fs;
  const std::filesystem::path hourly = backup / "hourly";
  for (const char* name : {"todos-2024030511-bbbb.json", "todos-2024030510-aaaa.json", "todos-2024030512-a-b.json",
                           "todos-2024030509-cccc.json.tmp-1-2", "todos-2024030508.json", "todos-2024030507-dd.txt",
                           "widgets-2024030506-eeee.json", "todos--.json", "todosx-2024030505-ffff.json"})
    fs.add_file(hourly / name, "");
  std::vector<Generation> generations = list_generations(fs, hourly, "todos");
  std::vector<std::pair<std::string, std::string>> listed;
  for (const Generation& g : generations) listed.emplace_back(g.stamp, g.hash_text);
  EXPECT_EQ(listed, (std::vector<std::pair<std::string, std::string>>{
                        {"", ""}, {"2024030510", "aaaa"}, {"2024030511", "bbbb"}, {"2024030512", "a-b"}}));
  EXPECT_EQ(generations[1].path, hourly / "todos-2024030510-aaaa.json");
  // A missing folder yields an empty list rather than an error.
  EXPECT_TRUE(list_generations(fs, backup / "missing", "todos").empty());
}

TEST(WriteGenerationTest, OnePerStampNoRepeatedHashAndPrunedToKeep) {
  file_system::MemoryFileSystem fs;
  const std::filesystem::path daily = backup / "daily";
  // keep is 3; the lambda answers true only when the write succeeded and actually wrote a file.
  auto write = [&](std::string stamp, std::string hash) {
    auto result = write_generation(fs, daily, "todos", stamp, hash, "envelope " + stamp, 3);
    EXPECT_TRUE(result.ok());
    return result.ok() && result.value();
  };
  EXPECT_TRUE(write("20240301", "aa"));
  EXPECT_FALSE(write("20240301", "bb"));  // same stamp
  EXPECT_FALSE(write("20240302", "aa"));  // the newest holds the same data
  EXPECT_TRUE(write("20240303", "bb"));
  EXPECT_TRUE(write("20240304", "aa"));  // back to older data after a different one
  EXPECT_EQ(fs.file(daily / "todos-20240304-aa.json"), "envelope 20240304");
  // A name without a hash part is not a generation, so it neither counts toward keep nor gets
  // pruned.
  fs.add_file(daily / "todos-20240299.json", "no hash part");
  EXPECT_TRUE(write("20240305", "cc"));
  // Four generations after this write exceed keep 3, so 20240301 is removed while the extra file
  // stays.
  EXPECT_EQ(fs.names(daily), (std::vector<std::string>{"todos-20240299.json", "todos-20240303-bb.json",
                                                       "todos-20240304-aa.json", "todos-20240305-cc.json"}));
}

TEST(WriteGenerationTest, WriteFailureIsReturnedAndNothingPruned) {
  file_system::MemoryFileSystem fs;
  const std::filesystem::path hourly = backup / "hourly";
  fs.add_file(hourly / "todos-2024030501-aa.json", "x");
  // Fails the append inside the atomic write with ENOSPC.
  fs.fail(file_system::FileOp::Append, ENOSPC);
  auto result = write_generation(fs, hourly, "todos", "2024030502", "bb", "y", 1);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().description(), "no storage space");
  // keep is 1, so a successful write would have pruned the old file; it stays because the error
  // ends the call first.
  EXPECT_EQ(fs.names(hourly), std::vector<std::string>{"todos-2024030501-aa.json"});
}

TEST(ReasonSlugTest, ReducesReasons) {
  // Upper-case letters are lowered, and spaces, colons and underscores become dashes; 40
  // characters are cut to 32, and 31 k plus two é make 32 characters, so only the first é becomes
  // a dash.
  const std::pair<std::string, std::string> cases[] = {
      {"Pre Import:X", "pre-import-x"},
      {"before-restore-main_invalid", "before-restore-main-invalid"},
      {"", "manual"},
      {"a  b", "a--b"},
      {"ÄÖ-z", "---z"},  // one "-" per character, not per byte
      {std::string(40, 'k'), std::string(32, 'k')},
      {std::string(31, 'k') + "éé", std::string(31, 'k') + "-"},
      {"pre-migration-1a-0badf00d", "pre-migration-1a-0badf00d"},
  };
  for (const auto& [reason, slug] : cases) EXPECT_EQ(reason_slug(reason), slug) << reason;
}

TEST(PreservedTest, PruneKeepsTwentyAndEveryMigrationCopy) {
  file_system::MemoryFileSystem fs;
  const std::filesystem::path preserved = backup / "preserved";
  // 22 manual copies with seconds 10 to 31, plus a migration copy, a temporary file and another
  // domain's copy, make 25 files.
  for (int i = 10; i < 32; ++i) fs.add_file(preserved / ("todos-202403051015" + std::to_string(i) + "-manual.json"), "");
  fs.add_file(preserved / "todos-20200101000000-pre-migration-1-00000000.json", "");
  fs.add_file(preserved / "todos-20200101000000-x.json.tmp-1-1", "");
  fs.add_file(preserved / "widgets-20200101000000-manual.json", "");
  prune_preserved(fs, preserved, "todos");
  std::vector<std::string> names = fs.names(preserved);
  // Only the two oldest manual copies go (22 counted minus 20 kept); the other three files are not
  // counted.
  EXPECT_EQ(names.size(), 23u);
  EXPECT_EQ(std::count(names.begin(), names.end(), "todos-20240305101510-manual.json"), 0);
  EXPECT_EQ(std::count(names.begin(), names.end(), "todos-20240305101511-manual.json"), 0);
  EXPECT_EQ(std::count(names.begin(), names.end(), "todos-20240305101512-manual.json"), 1);
  EXPECT_EQ(std::count(names.begin(), names.end(), "todos-20200101000000-pre-migration-1-00000000.json"), 1);
}

TEST(PreservedTest, FindsAMigrationCopyByDomainAndSlug) {
  file_system::MemoryFileSystem fs;
  const std::filesystem::path preserved = backup / "preserved";
  // A temporary migration copy and another domain's copy with the same slug must both be ignored.
  fs.add_file(preserved / "todos-20200101000000-pre-migration-1-0.json.tmp-1-1", "");
  fs.add_file(preserved / "widgets-20200101000000-pre-migration-1-0.json", "");
  EXPECT_EQ(find_preserved_copy(fs, preserved, "todos", "pre-migration-1-0"), std::nullopt);
  fs.add_file(preserved / "todos-20200101000000-pre-migration-1-0.json", "");
  EXPECT_EQ(find_preserved_copy(fs, preserved, "todos", "pre-migration-1-0"),
            "todos-20200101000000-pre-migration-1-0.json");
  EXPECT_EQ(find_preserved_copy(fs, backup / "missing", "todos", "pre-migration-1-0"), std::nullopt);
}

std::vector<std::string> sweep(file_system::FileSystem& fs) {
  std::vector<std::string> notes;
  sweep_temp_files(fs, backup, notes);
  return notes;
}

TEST(SweepTest, PromotesOnlyACompleteNewerTempFileInCurrent) {
  struct Case {
    std::string name;
    std::optional<std::string> target;
    std::string temp;
    std::string note;
    std::string data_after;  // empty: no current file is left
  };
  const std::filesystem::path current = backup / "current";
  const std::string rev7 = envelope_text("todos", 7, "seven");
  // Only a temporary file whose rev beats the target's, or whose target is damaged or missing, is
  // promoted; a damaged temporary file is removed even when there is no target.
  const Case cases[] = {
      {"newer rev", rev7, envelope_text("todos", 8, "eight"), "tmp-promoted file=todos.json rev=8", "eight"},
      {"same rev", rev7, envelope_text("todos", 7, "other seven"), "tmp-removed dir=current", "seven"},
      {"older rev", rev7, envelope_text("todos", 6, "six"), "tmp-removed dir=current", "seven"},
      {"damaged target", std::string("{"), envelope_text("todos", 1, "one"), "tmp-promoted file=todos.json rev=1",
       "one"},
      {"missing target", std::nullopt, envelope_text("todos", 1, "one"), "tmp-promoted file=todos.json rev=1", "one"},
      {"damaged temp, missing target", std::nullopt, "{\"format\":1", "tmp-removed dir=current", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    file_system::MemoryFileSystem fs;
    if (c.target) fs.add_file(current / "todos.json", *c.target);
    fs.add_file(current / "todos.json.tmp-42-123", c.temp);
    // Exactly one note per temporary file.
    EXPECT_EQ(sweep(fs), std::vector<std::string>{c.note});
    if (c.data_after.empty()) {
      // A removed temporary file with no target leaves the folder empty.
      EXPECT_TRUE(fs.names(current).empty());
      continue;
    }
    EXPECT_EQ(fs.names(current), std::vector<std::string>{"todos.json"});
    // What the sweep decided must also survive a power loss right after it.
    fs.restart();
    EXPECT_EQ(read_envelope(fs, current / "todos.json").value().data, c.data_after);
  }
}

TEST(SweepTest, RemovesEveryTempFileOutsideCurrentAndKeepsSnapshots) {
  file_system::MemoryFileSystem fs;
  const std::string valid = envelope_text("todos", 9, "nine");
  fs.add_file(backup / "hourly" / "todos-2024030510-aa.json", valid);
  fs.add_file(backup / "hourly" / "todos-2024030511-bb.json.tmp-1-1", valid);
  fs.add_file(backup / "daily" / "todos-20240305-aa.json.tmp-1-2", valid);
  fs.add_file(backup / "preserved" / "todos-20240305101530-manual.json.tmp-1-3", valid);
  fs.add_file(backup / "preserved" / ".tmp-odd", valid);
  // Outside "current" even a valid temporary file is removed; the notes follow the tier order
  // hourly, daily, preserved, and ".tmp-odd" is removed as well.
  EXPECT_EQ(sweep(fs), (std::vector<std::string>{"tmp-removed dir=hourly", "tmp-removed dir=daily",
                                                 "tmp-removed dir=preserved", "tmp-removed dir=preserved"}));
  // The finished hourly snapshot beside the temporary file is left alone.
  EXPECT_EQ(fs.names(backup / "hourly"), std::vector<std::string>{"todos-2024030510-aa.json"});
  EXPECT_TRUE(fs.names(backup / "daily").empty());
  EXPECT_TRUE(fs.names(backup / "preserved").empty());
}

TEST(SweepTest, FailedPromotionFallsBackToRemovalAndFailedRemovalIsStillNoted) {
  file_system::MemoryFileSystem fs;
  const std::filesystem::path current = backup / "current";
  fs.add_file(current / "todos.json", envelope_text("todos", 1, "one"));
  fs.add_file(current / "todos.json.tmp-1-1", envelope_text("todos", 2, "two"));
  fs.add_file(current / "widgets.json.tmp-1-1", envelope_text("widgets", 2, "two"));
  fs.fail(file_system::FileOp::Rename, EACCES, "todos");
  fs.fail(file_system::FileOp::SyncFile, EIO, "widgets");
  fs.fail(file_system::FileOp::RemoveFile, EACCES, "widgets");
  fs.fail(file_system::FileOp::ListDir, EACCES, "hourly");
  // Both temporary files fall back to removal; a failed removal is noted all the same, and the
  // unreadable hourly folder adds no note.
  EXPECT_EQ(sweep(fs), (std::vector<std::string>{"tmp-removed dir=current", "tmp-removed dir=current"}));
  EXPECT_EQ(fs.names(current), (std::vector<std::string>{"todos.json", "widgets.json.tmp-1-1"}));
  EXPECT_EQ(read_envelope(fs, current / "todos.json").value().rev, 1u);
}

}  // namespace
}  // namespace data_backup
