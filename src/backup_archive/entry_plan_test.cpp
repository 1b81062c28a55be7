// Proves the entry plan (order, names, sizes), the archive size formula and its limits, the entry
// name rules (with a property test: every accepted name joined to a folder stays inside it) and
// the DOS time stamp with its clamps.

#include "backup_archive/entry_plan.h"

#include <filesystem>
#include <random>

#include <gtest/gtest.h>

#include "backup_archive/archive_test_support.h"
#include "backup_archive/dos_time.h"

namespace backup_archive {
namespace {

using testing::stored_file;

TEST(EntryPlanTest, ManifestDataThenEachAssetWithItsThumbnail) {
  auto first = stored_file("first", "png", "thumb-bytes");
  auto second = stored_file("second", "txt");
  Manifest manifest = testing::manifest_for("payload!", {first, second});
  // The 123 sets only the manifest entry's size. The data entry's size comes from the 8-byte
  // payload.
  EntryPlan plan = build_entry_plan(manifest, 123);
  ASSERT_EQ(plan.size(), 5u);
  // Thumbnail names and folders derive from the first 32 characters of the asset name, so the
  // expectations are built from that prefix.
  std::string id = first.name.substr(0, 32);
  EXPECT_EQ(plan[0].entry_name, "manifest.json");
  EXPECT_EQ(plan[0].size, 123u);
  EXPECT_EQ(plan[0].sha256, "");
  EXPECT_EQ(plan[1].entry_name, "ombrelute-backup.json");
  EXPECT_EQ(plan[1].source_name, "ombrelute-backup.json");
  EXPECT_EQ(plan[1].size, 8u);
  EXPECT_EQ(plan[1].kind, EntryKind::data);
  EXPECT_EQ(plan[2].entry_name, "assets/" + id.substr(0, 2) + "/" + first.name);
  EXPECT_EQ(plan[2].source_name, first.name);
  EXPECT_EQ(plan[2].kind, EntryKind::asset);
  EXPECT_EQ(plan[3].entry_name, "assets/" + id.substr(0, 2) + "/" + id + ".thumb.webp");
  EXPECT_EQ(plan[3].source_name, id + ".thumb.webp");
  EXPECT_EQ(plan[3].size, 11u);
  EXPECT_EQ(plan[3].sha256, sha256_hex_of("thumb-bytes"));
  // Indices count assets, not entries, so the thumbnail shares index 0 with its asset and the
  // second asset at `plan[4]` gets 1.
  EXPECT_EQ(plan[3].asset_index, 0u);
  EXPECT_EQ(plan[3].kind, EntryKind::thumbnail);
  EXPECT_EQ(plan[4].source_name, second.name);
  EXPECT_EQ(plan[4].asset_index, 1u);
  for (const PlannedEntry& entry : plan) EXPECT_TRUE(is_valid_entry_name(entry.entry_name)) << entry.entry_name;
}

TEST(ArchiveSizeTest, NoAssetsIsTwoEntries) {
  Manifest manifest = testing::manifest_for("p", {});
  EntryPlan plan = build_entry_plan(manifest, 300);
  ASSERT_EQ(plan.size(), 2u);
  // Traced: 22 for the end record, 76 + 26 for "manifest.json" named twice plus its 300 bytes, and
  // 76 + 42 for the 21-byte data name named twice plus the 1-byte payload.
  EXPECT_EQ(archive_size(plan).value(), 22u + (76 + 26 + 300) + (76 + 42 + 1));
}

// Every entry has a one-character name, so each costs 78 bytes of records plus `size_each`.
EntryPlan plan_of(std::size_t entries, std::uint64_t size_each) {
  EntryPlan plan(entries);
  for (PlannedEntry& entry : plan) {
    entry.entry_name = "a";
    entry.size = size_each;
  }
  return plan;
}

TEST(ArchiveSizeTest, Limits) {
  // 65,534 entries of 79 bytes total about 5 MB, far below the byte bound, so only the entry count
  // is tested here.
  EXPECT_TRUE(archive_size(plan_of(65'534, 1)).ok());
  EXPECT_EQ(archive_size(plan_of(65'535, 1)).error(), ArchiveError::limit("entries"));
  // One entry whose size brings the total to exactly the bound, then one byte more.
  EntryPlan exact = plan_of(1, 4'294'967'294ull - 22 - 78);
  EXPECT_EQ(archive_size(exact).value(), 4'294'967'294ull);
  exact[0].size += 1;
  EXPECT_EQ(archive_size(exact).error(), ArchiveError::limit("archive-size"));
  // The first entry's size alone already wraps the running total, which the overflow check must
  // catch before the bound comparison.
  EntryPlan overflowing = plan_of(2, UINT64_MAX - 10);
  EXPECT_EQ(archive_size(overflowing).error(), ArchiveError::limit("archive-size"));
}

TEST(EntryNameTest, Rules) {
  // 30 + 1 + 33 = 64 bytes, exactly the name limit.
  const std::string longest = std::string(30, 'a') + "/" + std::string(33, 'b');
  ASSERT_EQ(longest.size(), 64u);
  const std::pair<std::string, bool> cases[] = {
      {"manifest.json", true},
      {"assets/3f/3f0a.png", true},
      {"a-b.c/d", true},
      {longest, true},
      {longest + "c", false},
      {"", false},
      {"Manifest.json", false},
      {"/x", false},
      {"x/", false},
      {"a//b", false},
      {".", false},
      {"..", false},
      {"a/./b", false},
      {"assets/../x", false},
      {"assets/..", false},
      {"a\\b", false},
      {"a b", false},
      {std::string("a\0b", 3), false},
      {"a_b", false},
      {"a..b", true},
      {".hidden", true},
  };
  for (const auto& [name, accepted] : cases) EXPECT_EQ(is_valid_entry_name(name), accepted) << name;
}

// Random names over the allowed alphabet plus hostile characters: whatever is accepted, joined
// to a folder and normalised, stays strictly inside that folder.
TEST(EntryNameTest, AcceptedNamesStayInsideTheFolder) {
  // '/' and '.' appear more than once, so separators and dot components come up often.
  const std::string alphabet = "ab09./-/..\\A \0";
  // A fixed seed makes every run draw the same names.
  std::mt19937 random(20261213);
  const std::filesystem::path folder = "/staging/job";
  int accepted = 0;
  for (int round = 0; round < 200'000; ++round) {
    std::string name(1 + random() % 12, 'a');
    for (char& c : name) c = alphabet[random() % alphabet.size()];
    if (!is_valid_entry_name(name)) continue;
    ++accepted;
    // `lexically_normal` collapses "." and ".." components, so a name that escaped the folder
    // would show as a relative path starting with "..".
    std::filesystem::path joined = (folder / name).lexically_normal();
    auto relative = joined.lexically_relative(folder);
    ASSERT_FALSE(relative.empty()) << name;
    ASSERT_NE(*relative.begin(), "..") << name;
    ASSERT_NE(relative, ".") << name;
    // The check against the folder followed by "/" rules out both the folder itself and a sibling
    // whose name merely begins with the folder's name.
    ASSERT_TRUE(joined.string().starts_with(folder.string() + "/")) << name;
  }
  // Guards against a generator that almost never produces an accepted name, which would let the
  // checks above pass without testing anything.
  EXPECT_GT(accepted, 1000);
}

TEST(DosStampTest, FieldsAndClamps) {
  struct Case {
    WallClock clock;
    std::uint16_t time;
    std::uint16_t date;
  };
  // Traced: 1975 clamps to 1980 (year field 0) and second 1 halves to 0. 2120 clamps to 2107
  // (field 127). 24:60:61 clamps to 23:59:59, the first row's time. Month and day 0 become 1,
  // giving 32 + 1. Month 13 and day 45 become 12 and 31.
  const Case cases[] = {
      {{2026, 12, 31, 23, 59, 59}, 0xBF7D, static_cast<std::uint16_t>((2026 - 1980) * 512 + 12 * 32 + 31)},
      {{1975, 6, 15, 0, 0, 1}, 0, static_cast<std::uint16_t>(0 * 512 + 6 * 32 + 15)},
      {{2120, 1, 1, 12, 30, 10}, 12 * 2048 + 30 * 32 + 5, static_cast<std::uint16_t>(127 * 512 + 32 + 1)},
      {{1980, 0, 0, 24, 60, 61}, 0xBF7D, 32 + 1},
      {{2000, 13, 45, 1, 2, 3}, 2048 + 64 + 1, static_cast<std::uint16_t>(20 * 512 + 12 * 32 + 31)},
  };
  for (const Case& c : cases) {
    DosStamp stamp = dos_stamp(c.clock);
    EXPECT_EQ(stamp.time, c.time) << c.clock.year;
    EXPECT_EQ(stamp.date, c.date) << c.clock.year;
  }
}

}  // namespace
}  // namespace backup_archive
