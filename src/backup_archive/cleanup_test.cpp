// Proves the start-up clean-up of interrupted backups (as a table over the staging root and the
// pending export record, whose partial archive is removed wherever it lies when it is ours), the
// guarded removal on the real disk with links, and the check of the stored files a plain JSON
// backup names.

#include <cerrno>
#include <fstream>

#include <gtest/gtest.h>

#include "backup_archive/archive_test_support.h"
#include "backup_archive/guarded_removal.h"
#include "backup_archive/local_copies.h"
#include "backup_archive/missing_assets.h"
#include "backup_archive/startup_cleanup.h"
#include "file_system/memory_file_system.h"

namespace backup_archive {
namespace {

using file_system::FileOp;
using file_system::MemoryFileSystem;
using std::filesystem::path;

// The staging root is kAssets / ".import", and the pending export record lives beside it in the
// assets folder.
const path kAssets = "/data/tray-assets";
const path kDownloads = "/home/user/Downloads";
const path kRecord = kAssets / "backup-export-pending.json";
// The partial name is the prefix, a date, ".zip.partial-" and a lower-case hex suffix. near_miss
// changes only the suffix's case.
const path kPartial = kDownloads / "ombrelute-backup-2026-04-23.zip.partial-1a2b";

// Builds the record by plain concatenation. That works only because these paths contain no quote
// or backslash that would need escaping.
std::string record_naming(const path& file) { return "{\"path\":\"" + file.string() + "\"}"; }

// What an interrupted export leaves: the first part of an archive as the export writes it.
std::string partial_bytes(std::size_t size) { return testing::small_sample().bytes.substr(0, size); }

// Each case builds a fresh memory file system and runs the clean-up once. It then checks the log
// lines exactly and in order, whether the record survives, and which files are kept or gone.
TEST(StartupCleanupTest, RemovesWhatInterruptedBackupsLeft) {
  struct Case {
    const char* what;
    std::function<void(MemoryFileSystem&)> setup;
    std::vector<std::string> lines;
    bool record_stays;
    std::vector<path> kept;  // files that must still be there
    std::vector<path> gone;  // files that must be removed
  };
  // The Downloads folder of an earlier run, since moved or renamed.
  const path moved = "/home/user/Old Downloads/ombrelute-backup-2026-04-23.zip.partial-1a2b";
  // This name differs from kPartial only in the case of its suffix, and the clean-up is expected
  // to call the record invalid.
  const path near_miss = kDownloads / "ombrelute-backup-2026-04-23.zip.partial-1A2B";
  const Case cases[] = {
      {"nothing to do", [](MemoryFileSystem&) {}, {}, false, {}, {}},
      {"two staging folders",
       [](MemoryFileSystem& fs) {
         fs.add_file(kAssets / ".import" / "a1" / "x.png", "x");
         fs.add_file(kAssets / ".import" / "b2" / "y.png", "y");
       },
       {"backup-cleanup import-dir removed"}, false, {}, {}},
      {"a file named like the staging root",
       [](MemoryFileSystem& fs) { fs.add_file(kAssets / ".import", "not a folder"); },
       {"backup-cleanup import-dir kept remove:Other"}, false, {kAssets / ".import"}, {}},
      {"a partial archive",
       [](MemoryFileSystem& fs) {
         fs.add_file(kPartial, partial_bytes(300));
         fs.add_file(kRecord, record_naming(kPartial));
       },
       {"backup-cleanup export-partial removed"}, false, {}, {kPartial}},
      {"a partial archive in a Downloads folder that has moved since",
       [&](MemoryFileSystem& fs) {
         // The record's absolute path is followed even when it lies outside kDownloads.
         fs.add_file(moved, partial_bytes(300));
         fs.add_file(kRecord, record_naming(moved));
       },
       {"backup-cleanup export-partial removed"}, false, {}, {moved}},
      {"a partial archive cut inside its first header",
       [](MemoryFileSystem& fs) {
         // A file cut short after 20 bytes is still recognised as a partial archive and removed.
         fs.add_file(kPartial, partial_bytes(20));
         fs.add_file(kRecord, record_naming(kPartial));
       },
       {"backup-cleanup export-partial removed"}, false, {}, {kPartial}},
      {"a partial archive created but not yet written",
       [](MemoryFileSystem& fs) {
         // An empty file at the recorded path is removed too.
         fs.add_file(kPartial, "");
         fs.add_file(kRecord, record_naming(kPartial));
       },
       {"backup-cleanup export-partial removed"}, false, {}, {kPartial}},
      {"a partial archive whose buffered first header never reached the disk",
       [](MemoryFileSystem& fs) {
         // The leading 64 bytes are zeros and the rest are the sample's bytes, and the file still
         // counts as ours.
         fs.add_file(kPartial, std::string(64, '\0') + partial_bytes(300).substr(64));
         fs.add_file(kRecord, record_naming(kPartial));
       },
       {"backup-cleanup export-partial removed"}, false, {}, {kPartial}},
      {"a partial archive already gone", [](MemoryFileSystem& fs) { fs.add_file(kRecord, record_naming(kPartial)); }, {},
       false, {}, {}},
      {"another program's file under the partial name",
       [&](MemoryFileSystem& fs) {
         // The name fits the partial form, but the contents are not an export's. The record is
         // declared invalid and the file is kept.
         fs.add_file(moved, "PK\x03\x04 someone else's archive, or anything else");
         fs.add_file(kRecord, record_naming(moved));
       },
       {"backup-cleanup export-record invalid"}, false, {moved}, {}},
      {"a name without the prefix",
       [](MemoryFileSystem& fs) {
         // The contents are genuine partial bytes, so it is the missing prefix alone that makes
         // the record invalid.
         fs.add_file(kDownloads / "report.zip", partial_bytes(300));
         fs.add_file(kRecord, record_naming(kDownloads / "report.zip"));
       },
       {"backup-cleanup export-record invalid"}, false, {kDownloads / "report.zip"}, {}},
      {"a finished backup's name",
       [](MemoryFileSystem& fs) {
         // A name without the ".partial-" suffix is refused even with partial contents.
         fs.add_file(kDownloads / "ombrelute-backup-2026-04-23.zip", partial_bytes(300));
         fs.add_file(kRecord, record_naming(kDownloads / "ombrelute-backup-2026-04-23.zip"));
       },
       {"backup-cleanup export-record invalid"}, false, {kDownloads / "ombrelute-backup-2026-04-23.zip"}, {}},
      {"a name near the partial form but not one the export makes",
       [&](MemoryFileSystem& fs) {
         fs.add_file(near_miss, partial_bytes(300));
         fs.add_file(kRecord, record_naming(near_miss));
       },
       {"backup-cleanup export-record invalid"}, false, {near_miss}, {}},
      {"a partial name without its folder",
       [](MemoryFileSystem& fs) {
         fs.add_file(kPartial, partial_bytes(300));
         // A record holding only a file name, with no folder, is refused, and the file at kPartial
         // stays.
         fs.add_file(kRecord, record_naming(kPartial.filename()));
       },
       {"backup-cleanup export-record invalid"}, false, {kPartial}, {}},
      {"an empty record", [](MemoryFileSystem& fs) { fs.add_file(kRecord, "{}"); },
       {"backup-cleanup export-record invalid"}, false, {}, {}},
      {"a malformed record", [](MemoryFileSystem& fs) { fs.add_file(kRecord, "{\"path\":"); },
       {"backup-cleanup export-record invalid"}, false, {}, {}},
      {"a folder under the partial name",
       [](MemoryFileSystem& fs) {
         // A folder at the partial path is skipped with its contents kept, yet the record is still
         // removed.
         fs.add_file(kPartial / "inside", "i");
         fs.add_file(kRecord, record_naming(kPartial));
       },
       {"backup-cleanup export-partial not-file skipped"}, false, {kPartial / "inside"}, {}},
      {"a partial archive that cannot be read",
       [](MemoryFileSystem& fs) {
         fs.add_file(kPartial, partial_bytes(300));
         fs.add_file(kRecord, record_naming(kPartial));
         // Reading the partial fails with EACCES, so the file is kept. This is one of only two
         // cases where the record also stays.
         fs.fail(FileOp::OpenRead, EACCES, "partial-1a2b");
       },
       {"backup-cleanup export-partial kept remove:PermissionDenied"}, true, {kPartial}, {}},
      {"a partial archive that cannot be deleted",
       [](MemoryFileSystem& fs) {
         fs.add_file(kPartial, partial_bytes(300));
         fs.add_file(kRecord, record_naming(kPartial));
         // Here deletion fails instead of reading. The log line and the kept record match the
         // unreadable case.
         fs.fail(FileOp::RemoveFile, EACCES, "partial-1a2b");
       },
       {"backup-cleanup export-partial kept remove:PermissionDenied"}, true, {kPartial}, {}},
      {"both",
       [](MemoryFileSystem& fs) {
         fs.add_file(kAssets / ".import" / "a1" / "x.png", "x");
         fs.add_file(kPartial, partial_bytes(300));
         // With both leftovers present, the import line is logged before the export line.
         fs.add_file(kRecord, record_naming(kPartial));
       },
       {"backup-cleanup import-dir removed", "backup-cleanup export-partial removed"}, false, {}, {kPartial}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFileSystem fs;
    c.setup(fs);
    EXPECT_EQ(cleanup_backup_leftovers(fs, kAssets), c.lines);
    // record_stays is true only where the partial was kept because of a file error. Every invalid
    // or finished record is removed.
    EXPECT_EQ(fs.file(kRecord).has_value(), c.record_stays);
    for (const path& file : c.kept) EXPECT_TRUE(fs.file(file)) << file;
    for (const path& file : c.gone) EXPECT_FALSE(fs.exists(file)) << file;
    // The staging root's absence is checked only when the first line reports its removal.
    if (!c.lines.empty() && c.lines[0] == "backup-cleanup import-dir removed") {
      EXPECT_FALSE(fs.exists(kAssets / ".import"));
    }
  }
}

// Gives each test a fresh real temporary folder and removes the whole tree in the destructor.
class RealFolder : public ::testing::Test {
 protected:
  RealFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "import-clean-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in place, which is why the string's own buffer is
    // passed. If it fails, the test is marked failed but still runs.
    if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    root_ = pattern;
  }
  ~RealFolder() override { std::filesystem::remove_all(root_); }
  void write(const path& file, const std::string& bytes) {
    std::filesystem::create_directories(file.parent_path());
    // The temporary stream writes and closes by the end of the full expression, so the file is
    // complete on the next line.
    std::ofstream(file, std::ios::binary) << bytes;
  }
  path root_;
};

TEST_F(RealFolder, GuardedRemovalNeverFollowsALink) {
  auto& fs = file_system::real_file_system();
  path other = root_ / "other";
  write(other / "keep.txt", "precious");
  path staging = root_ / "tray-assets" / ".import" / "job";
  std::filesystem::create_directories(staging.parent_path());
  // staging is itself a link to a folder holding a file that must survive.
  std::filesystem::create_directory_symlink(other, staging);
  auto refused = remove_dir_guarded(fs, staging);
  // The guarded removal refuses a link at the top, reports kind Other with message "link", and
  // leaves the target's file in place.
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().kind, file_system::IoErrorKind::Other);
  EXPECT_EQ(refused.error().message, "link");
  EXPECT_TRUE(std::filesystem::exists(other / "keep.txt"));

  // Links inside the folder are removed as links; their targets stay.
  std::filesystem::remove(staging);
  // This rebuilds staging as a real folder holding a nested file, a folder link and a file link,
  // all of which must go without touching other.
  write(staging / "deep" / "deeper" / "a.png", "a");
  std::filesystem::create_directory_symlink(other, staging / "deep" / "to-other");
  std::filesystem::create_symlink(other / "keep.txt", staging / "file-link");
  EXPECT_TRUE(remove_dir_guarded(fs, staging).ok());
  // symlink_status does not follow links, so a leftover link at staging would still count as
  // existing.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(staging)));
  EXPECT_EQ(std::ifstream(other / "keep.txt").rdbuf() != nullptr, true);
  EXPECT_TRUE(std::filesystem::exists(other / "keep.txt"));
  // Absent counts as removed; a file is refused.
  EXPECT_TRUE(remove_dir_guarded(fs, staging).ok());
  write(root_ / "plain", "p");
  // A plain file at the path is refused with message "not-dir".
  EXPECT_EQ(remove_dir_guarded(fs, root_ / "plain").error().message, "not-dir");

  // The start-up clean-up of a staging root that is a link keeps it (and what it points to).
  std::filesystem::create_directory_symlink(other, root_ / "tray-assets" / ".import2");
  std::filesystem::remove_all(root_ / "tray-assets" / ".import");
  // Swapping the folder for a link by renaming turns the staging root itself into a link to other,
  // which the clean-up must keep.
  std::filesystem::rename(root_ / "tray-assets" / ".import2", root_ / "tray-assets" / ".import");
  EXPECT_EQ(cleanup_backup_leftovers(fs, root_ / "tray-assets"),
            std::vector<std::string>{"backup-cleanup import-dir kept remove:Other"});
  EXPECT_TRUE(std::filesystem::exists(other / "keep.txt"));
}

// Names are reported when they are missing, empty, a folder, not matching their content, or not
// asset names at all. Each is reported once, in first-seen order.
TEST(MissingAssetsTest, ReportsEachFailingNameOnceInInputOrder) {
  MemoryFileSystem fs;
  auto good = testing::stored_file("good", "png");
  auto edited = testing::stored_file("edited", "png");
  auto empty = testing::stored_file("empty", "txt");
  auto folder = testing::stored_file("folder", "txt");
  auto absent = testing::stored_file("absent", "txt");
  fs.add_file(backup_asset_path(kAssets, good.name), good.content);
  // "edited" is stored with bytes other than its own content, so its hash cannot match its name.
  fs.add_file(backup_asset_path(kAssets, edited.name), "changed");
  fs.add_file(backup_asset_path(kAssets, empty.name), "");
  fs.add_file(backup_asset_path(kAssets, folder.name) / "x", "x");
  // A thumbnail-style name built from the first 32 characters of good's name is not an asset name,
  // so it is reported without being looked up.
  std::string thumb = good.name.substr(0, 32) + ".thumb.webp";
  std::string upper = good.name;
  std::size_t letter = upper.find_first_of("abcdef");
  // Upper-casing one hex letter a to f makes good's name fail, so names must be lower-case.
  upper[letter] = static_cast<char>(std::toupper(upper[letter]));
  struct Case {
    std::vector<std::string> names;
    std::vector<std::string> failing;
  };
  // An empty list reports nothing, and a good name repeated three times reports nothing.
  const Case cases[] = {
      {{}, {}},
      {{good.name, good.name, good.name}, {}},
      {{absent.name, absent.name, absent.name}, {absent.name}},
      {{thumb, upper, "../x.png", "not a name"}, {thumb, upper, "../x.png", "not a name"}},
      {{edited.name, empty.name, folder.name, good.name}, {edited.name, empty.name, folder.name}},
      {{edited.name, absent.name, edited.name}, {edited.name, absent.name}},
  };
  for (const Case& c : cases) {
    // Only the call log is reset between cases. The stored files stay the same for every case.
    fs.clear_calls();
    EXPECT_EQ(missing_asset_names(fs, kAssets, c.names), c.failing);
  }
  // A repeated name is hashed once; a text that is no asset name touches nothing.
  fs.clear_calls();
  (void)missing_asset_names(fs, kAssets, {good.name, good.name, thumb, "../x.png"});
  int opens = 0;
  for (const std::string& call : fs.calls()) {
    EXPECT_EQ(call.find("thumb"), std::string::npos) << call;
    // Only open_read calls are counted. Two copies of good.name must lead to one open, and no call
    // may mention the thumbnail name.
    opens += call.starts_with("open_read") ? 1 : 0;
  }
  EXPECT_EQ(opens, 1);
}

}  // namespace
}  // namespace backup_archive
