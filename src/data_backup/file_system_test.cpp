// Proves the seam's error classification (errno to kind, name and description, the disk-full
// test) and that the in-memory file system loses exactly what a power loss loses: content not
// synced, and folder entries not synced in their folder. The crash tests of the modules above
// rely on that model.

#include "data_backup/file_system.h"

#include <cerrno>

#include <gtest/gtest.h>

#include "data_backup/memory_file_system.h"

namespace data_backup {
namespace {

// Each errno goes through from_errno and must give its kind name, its description and its
// disk-full flag; the code is streamed into each expectation so that a failure names its case.
TEST(IoErrorTest, ErrnoMapsToKindNameAndDescription) {
  struct Case {
    int code;
    std::string_view name;
    std::string_view description;
    bool disk_full;
  };
  // EACCES and EPERM share one kind, ENOSPC and EDQUOT are the two disk-full cases, and EIO falls
  // to Uncategorized.
  const Case cases[] = {
      {ENOENT, "NotFound", "entity not found", false},
      {EACCES, "PermissionDenied", "permission denied", false},
      {EPERM, "PermissionDenied", "permission denied", false},
      {ENOSPC, "StorageFull", "no storage space", true},
      {EDQUOT, "QuotaExceeded", "quota exceeded", true},
      {EROFS, "ReadOnlyFilesystem", "read-only filesystem or storage medium", false},
      {EISDIR, "IsADirectory", "is a directory", false},
      {EEXIST, "AlreadyExists", "entity already exists", false},
      {EIO, "Uncategorized", "uncategorized error", false},
  };
  for (const Case& c : cases) {
    IoError error = IoError::from_errno(c.code);
    EXPECT_EQ(error.kind_name(), c.name) << c.code;
    EXPECT_EQ(error.description(), c.description) << c.code;
    EXPECT_EQ(error.is_disk_full(), c.disk_full) << c.code;
  }
  // other() keeps the caller's text in message, while description stays the fixed "other error".
  IoError own = IoError::other("no parent dir");
  EXPECT_EQ(own.description(), "other error");
  EXPECT_EQ(own.message, "no parent dir");
  EXPECT_FALSE(own.is_disk_full());
}

class MemoryFileSystemCrashTest : public ::testing::Test {
 protected:
  // Appends once and closes; only with sync does the content survive a restart, as the tests below
  // show.
  void write(const std::string& path, const std::string& content, bool sync) {
    auto file = fs.create_file(path);
    ASSERT_TRUE(file.ok());
    ASSERT_TRUE(file.value()->append(content).ok());
    if (sync) {
      ASSERT_TRUE(file.value()->sync().ok());
    }
    ASSERT_TRUE(file.value()->close().ok());
  }

  MemoryFileSystem fs;
};

TEST_F(MemoryFileSystemCrashTest, UnsyncedContentAndEntriesAreLost) {
  ASSERT_TRUE(fs.create_dir("/d").ok());
  ASSERT_TRUE(fs.sync_dir("/").ok());
  write("/d/synced", "kept", true);
  write("/d/unsynced", "lost", false);
  // Syncing /d makes both entries durable, but only /d/synced had its content synced, so
  // /d/unsynced comes back empty.
  ASSERT_TRUE(fs.sync_dir("/d").ok());
  write("/d/synced", "newer", false);  // truncated and rewritten, never synced
  // /d/late syncs its content, but its entry appears after the folder sync, so restart drops the
  // whole file.
  write("/d/late", "entry never synced", true);

  fs.restart();
  EXPECT_EQ(fs.file("/d/synced"), "kept");
  EXPECT_EQ(fs.file("/d/unsynced"), "");
  EXPECT_EQ(fs.file("/d/late"), std::nullopt);
}

TEST_F(MemoryFileSystemCrashTest, RenameSurvivesOnlyAfterFolderSync) {
  // add_file seeds a durable file, so "old" is what a restart brings back.
  fs.add_file("/d/target", "old");
  write("/d/temp", "new", true);
  ASSERT_TRUE(fs.rename("/d/temp", "/d/target").ok());
  EXPECT_EQ(fs.file("/d/target"), "new");
  fs.restart();
  // The rename showed at once, yet without a folder sync the entry change is lost.
  EXPECT_EQ(fs.file("/d/target"), "old");

  write("/d/temp", "new", true);
  ASSERT_TRUE(fs.rename("/d/temp", "/d/target").ok());
  ASSERT_TRUE(fs.sync_dir("/d").ok());
  fs.restart();
  EXPECT_EQ(fs.file("/d/target"), "new");
  EXPECT_EQ(fs.names("/d"), std::vector<std::string>{"target"});
}

TEST_F(MemoryFileSystemCrashTest, FolderNotSyncedInItsParentTakesItsFilesAlong) {
  ASSERT_TRUE(fs.create_dir("/fresh").ok());
  write("/fresh/file", "content", true);
  ASSERT_TRUE(fs.sync_dir("/fresh").ok());
  fs.restart();
  // /fresh was synced itself but never synced in /, so its entry in / is lost and its file goes
  // with it.
  EXPECT_FALSE(fs.exists("/fresh"));
  EXPECT_EQ(fs.file("/fresh/file"), std::nullopt);
}

TEST_F(MemoryFileSystemCrashTest, CrashFailsTheCallAndEveryLaterOne) {
  // The first call succeeds, the second fails with EIO, and every later call fails until restart.
  fs.crash_before(2);
  EXPECT_TRUE(fs.create_dir("/a").ok());
  EXPECT_EQ(fs.create_dir("/b").error().os_error, EIO);
  EXPECT_FALSE(fs.read_file("/a").ok());
  EXPECT_TRUE(fs.crashed());
  fs.restart();
  EXPECT_FALSE(fs.crashed());
  // /a was never synced in /, so the crash dropped it.
  EXPECT_FALSE(fs.exists("/a"));
  EXPECT_TRUE(fs.create_dir("/b").ok());
}

TEST(MemoryFileSystemFaultTest, FailsTheChosenCallOfTheChosenPathOnce) {
  MemoryFileSystem fs;
  fs.add_file("/d/a", "1");
  fs.add_file("/d/b", "2");
  // Only the second read of /d/b fails, with EACCES; the third read succeeds again.
  fs.fail(FileOp::ReadFile, EACCES, "/d/b", 2);
  EXPECT_TRUE(fs.read_file("/d/a").ok());
  EXPECT_TRUE(fs.read_file("/d/b").ok());
  auto failed = fs.read_file("/d/b");
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().kind, IoErrorKind::PermissionDenied);
  EXPECT_TRUE(fs.read_file("/d/b").ok());
  // The log records every call, the failed one included.
  EXPECT_EQ(fs.calls().size(), 4u);
}

}  // namespace
}  // namespace data_backup
