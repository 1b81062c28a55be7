// Proves the seam's error classification (errno to kind, name and description, the disk-full
// test, the texts of a failed step) and that the in-memory file system loses exactly what a power loss loses: content not
// synced, and folder entries not synced in their folder. The crash tests of the modules above
// rely on that model.

#include "file_system/file_system.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <future>
#include <utility>

#include <gtest/gtest.h>

#include "file_system/memory_file_system.h"

namespace file_system {
namespace {

// ENOSPC and EDQUOT are the only codes here counted as a full disk; an error built by other keeps
// its own message but describes itself as "other error".
TEST(IoErrorTest, ErrnoMapsToKindNameAndDescription) {
  struct Case {
    int code;
    std::string_view name;
    std::string_view description;
    bool disk_full;
  };
  // EACCES and EPERM share PermissionDenied, and EIO falls through to Uncategorized.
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
  IoError own = IoError::other("no parent dir");
  EXPECT_EQ(own.description(), "other error");
  EXPECT_EQ(own.message, "no parent dir");
  EXPECT_FALSE(own.is_disk_full());
}

TEST(IoErrorTest, EveryFormOfAFailedStepsText) {
  struct Case {
    std::string stage;
    IoError error;
    std::string code;
    std::string kind_name;
    std::string text;
    std::string system_text;
  };
  // io_error_code folds any disk-full error into "disk-full" whatever the stage, and otherwise
  // gives "stage:Kind"; the system_message form uses the system's own text, and an error from
  // other falls back to its description.
  const Case cases[] = {
      {"write", IoError::from_errno(EACCES), "write:PermissionDenied", "write:PermissionDenied", "write:permission denied", "write:Permission denied"},
      {"mkdir", IoError::from_errno(ENOTDIR), "mkdir:NotADirectory", "mkdir:NotADirectory", "mkdir:not a directory", "mkdir:Not a directory"},
      {"rename", IoError::from_errno(EXDEV), "rename:CrossesDevices", "rename:CrossesDevices", "rename:cross-device link or rename",
       "rename:Invalid cross-device link"},
      {"write", IoError::from_errno(ENOSPC), "disk-full", "write:StorageFull", "write:no storage space", "write:No space left on device"},
      {"sync", IoError::from_errno(EDQUOT), "disk-full", "sync:QuotaExceeded", "sync:quota exceeded", "sync:Disk quota exceeded"},
      {"create", IoError::from_errno(ENOSPC), "disk-full", "create:StorageFull", "create:no storage space", "create:No space left on device"},
      {"verify", IoError::other("no parent dir"), "verify:Other", "verify:Other", "verify:other error", "verify:other error"},
      {"read", IoError::from_errno(ENOENT), "read:NotFound", "read:NotFound", "read:entity not found", "read:No such file or directory"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(io_error_code(c.stage, c.error), c.code);
    EXPECT_EQ(io_error_text(c.stage, c.error, IoErrorForm::kind_name), c.kind_name);
    EXPECT_EQ(io_error_text(c.stage, c.error, IoErrorForm::description), c.text);
    EXPECT_EQ(io_error_text(c.stage, c.error, IoErrorForm::system_message), c.system_text);
  }
}

// Metadata, reading in pieces and free space answer alike on the real and the in-memory file system.
// Only regular files are opened for reading: a pipe placed where a stored file belongs would
// block the open (no writer) and every read after it, with whatever lock the reader holds.
TEST(FileSystemReadTest, APipeOrDeviceIsRefusedWithoutBlocking) {
  // mkdtemp rewrites the X's in place, so the pattern has to be a writable array.
  char pattern[] = "/tmp/file_system_test.XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  std::filesystem::path root = pattern;
  ASSERT_EQ(::mkfifo((root / "pipe").c_str(), 0600), 0);
  FileSystem& fs = real_file_system();
  // The calls run on another thread, so a call that blocks shows up as a timeout in wait_for
  // instead of hanging the checks.
  auto answers = std::async(std::launch::async, [&] {
    std::vector<std::pair<bool, IoErrorKind>> got;
    auto note = [&](const auto& result) {
      // A success is recorded with Other so that every answer compares as a pair.
      got.emplace_back(result.ok(), result.ok() ? IoErrorKind::Other : result.error().kind);
    };
    note(fs.read_file(root / "pipe"));
    note(fs.open_read(root / "pipe"));
    // /dev/zero is a character device whose reads never reach an end, so read_file has to refuse
    // it.
    note(fs.read_file("/dev/zero"));
    note(fs.open_read(root));
    note(fs.read_file(root));
    return got;
  });
  ASSERT_EQ(answers.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  const std::vector<std::pair<bool, IoErrorKind>> expected{{false, IoErrorKind::InvalidInput},
                                                          {false, IoErrorKind::InvalidInput},
                                                          {false, IoErrorKind::InvalidInput},
                                                          {false, IoErrorKind::IsADirectory},
                                                          {false, IoErrorKind::IsADirectory}};
  EXPECT_EQ(answers.get(), expected);
  // Syncing a pipe's path does not wait for a writer either.
  auto synced = std::async(std::launch::async, [&] { return fs.sync_file(root / "pipe").ok(); });
  EXPECT_EQ(synced.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  std::filesystem::remove_all(root);
}

TEST(FileSystemReadTest, MetadataAndPiecewiseReadsOnBothFileSystems) {
  char pattern[] = "/tmp/file_system_test.XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  std::filesystem::path real_root = pattern;
  MemoryFileSystem memory;
  ASSERT_TRUE(memory.create_dir("/m").ok());
  // The in-memory volume reports 7 free bytes, so free_space succeeds on it as it does on the real
  // disk.
  memory.set_free_space(7);
  for (auto [fs, root] : {std::pair<FileSystem*, std::filesystem::path>{&real_file_system(), real_root},
                          std::pair<FileSystem*, std::filesystem::path>{&memory, "/m"}}) {
    auto file = fs->create_file(root / "f");
    ASSERT_TRUE(file.ok());
    ASSERT_TRUE(file.value()->append("hello world").ok());
    ASSERT_TRUE(file.value()->close().ok());

    auto info = fs->metadata(root / "f");
    ASSERT_TRUE(info.ok());
    EXPECT_EQ(info.value().type, FileType::regular);
    EXPECT_EQ(info.value().size, 11u);
    EXPECT_EQ(fs->metadata(root).value().type, FileType::directory);
    EXPECT_EQ(fs->metadata(root / "none").error().kind, IoErrorKind::NotFound);

    auto reader = fs->open_read(root / "f");
    ASSERT_TRUE(reader.ok());
    char buffer[8];
    // The 11-byte file read in 8-byte pieces gives 8, then 3, then 0 at the end.
    EXPECT_EQ(reader.value()->read(buffer, sizeof buffer).value(), 8u);
    EXPECT_EQ(std::string(buffer, 8), "hello wo");
    EXPECT_EQ(reader.value()->read(buffer, sizeof buffer).value(), 3u);
    EXPECT_EQ(reader.value()->read(buffer, sizeof buffer).value(), 0u);
    EXPECT_EQ(fs->open_read(root / "none").error().kind, IoErrorKind::NotFound);

    // Positional reads leave the reading position alone; positional writes leave appending alone,
    // and a write past the end leaves zeros in the gap.
    EXPECT_EQ(reader.value()->read_at(6, buffer, sizeof buffer).value(), 5u);
    EXPECT_EQ(std::string(buffer, 5), "world");
    EXPECT_EQ(reader.value()->read_at(11, buffer, sizeof buffer).value(), 0u);
    auto placed = fs->create_file(root / "placed");
    ASSERT_TRUE(placed.ok());
    // Trace: write_at(4, "cd") gives "\0\0\0\0cd"; append writes from position 0, giving
    // "ab\0\0cd"; write_at(0, "x") gives "xb\0\0cd"; the next append lands at position 2, giving
    // "xb!\0cd".
    ASSERT_TRUE(placed.value()->write_at(4, "cd").ok());
    ASSERT_TRUE(placed.value()->append("ab").ok());
    ASSERT_TRUE(placed.value()->write_at(0, "x").ok());
    ASSERT_TRUE(placed.value()->append("!").ok());
    ASSERT_TRUE(placed.value()->close().ok());
    EXPECT_EQ(fs->read_file(root / "placed").value(), std::string("xb!\0cd", 6));
    EXPECT_TRUE(fs->free_space(root).ok());
    EXPECT_FALSE(fs->free_space(root / "none").ok());

    // A reader of a file still being written sees what is appended later (uploads read their
    // part files back as they fill). A file keeps its identity through a rename; a new file at
    // the old path is another file.
    auto growing = fs->create_file(root / "g");
    ASSERT_TRUE(growing.ok());
    ASSERT_TRUE(growing.value()->append("ab").ok());
    auto follower = fs->open_read(root / "g");
    ASSERT_TRUE(follower.ok());
    EXPECT_EQ(follower.value()->read(buffer, sizeof buffer).value(), 2u);
    ASSERT_TRUE(growing.value()->append("cde").ok());
    // The write-back hint must not change what the reader sees.
    growing.value()->start_write_back();
    EXPECT_EQ(follower.value()->read(buffer, sizeof buffer).value(), 3u);
    EXPECT_EQ(std::string(buffer, 3), "cde");
    EXPECT_EQ(follower.value()->read(buffer, sizeof buffer).value(), 0u);
    auto before = fs->metadata(root / "g").value();
    ASSERT_TRUE(fs->rename(root / "g", root / "h").ok());
    auto renamed = fs->metadata(root / "h").value();
    // Equal device and inode pairs show that the renamed path still names the same file.
    EXPECT_EQ(std::pair(renamed.device, renamed.inode), std::pair(before.device, before.inode));
    ASSERT_TRUE(fs->create_file(root / "g").ok());
    auto other = fs->metadata(root / "g").value();
    EXPECT_NE(std::pair(other.device, other.inode), std::pair(before.device, before.inode));
  }
  // Because metadata uses lstat, the link reports symlink and not the regular file it points to.
  std::filesystem::create_symlink(real_root / "f", real_root / "link");
  EXPECT_EQ(real_file_system().metadata(real_root / "link").value().type, FileType::symlink);
  std::filesystem::remove_all(real_root);
}

class MemoryFileSystemCrashTest : public ::testing::Test {
 protected:
  // Creates or truncates the file, appends, optionally syncs its content, and closes it; the
  // folder entry is never synced here.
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

// Trace: /d's entry is synced in /. "synced" keeps "kept" because its later rewrite was never
// synced. "unsynced" keeps its entry, since /d was synced after it, but loses its content. The
// entry for "late" was never synced in /d, so the file is gone.
TEST_F(MemoryFileSystemCrashTest, UnsyncedContentAndEntriesAreLost) {
  ASSERT_TRUE(fs.create_dir("/d").ok());
  ASSERT_TRUE(fs.sync_dir("/").ok());
  write("/d/synced", "kept", true);
  write("/d/unsynced", "lost", false);
  ASSERT_TRUE(fs.sync_dir("/d").ok());
  write("/d/synced", "newer", false);  // truncated and rewritten, never synced
  write("/d/late", "entry never synced", true);

  fs.restart();
  EXPECT_EQ(fs.file("/d/synced"), "kept");
  EXPECT_EQ(fs.file("/d/unsynced"), "");
  EXPECT_EQ(fs.file("/d/late"), std::nullopt);
}

// Without a sync of the folder, the restart undoes the rename and the old content returns; after
// sync_dir the rename holds and only "target" is listed.
TEST_F(MemoryFileSystemCrashTest, RenameSurvivesOnlyAfterFolderSync) {
  fs.add_file("/d/target", "old");
  write("/d/temp", "new", true);
  ASSERT_TRUE(fs.rename("/d/temp", "/d/target").ok());
  EXPECT_EQ(fs.file("/d/target"), "new");
  fs.restart();
  EXPECT_EQ(fs.file("/d/target"), "old");

  write("/d/temp", "new", true);
  ASSERT_TRUE(fs.rename("/d/temp", "/d/target").ok());
  ASSERT_TRUE(fs.sync_dir("/d").ok());
  fs.restart();
  EXPECT_EQ(fs.file("/d/target"), "new");
  EXPECT_EQ(fs.names("/d"), std::vector<std::string>{"target"});
}

// /fresh's own entry was never synced in "/", so the restart removes the folder along with its
// synced file.
TEST_F(MemoryFileSystemCrashTest, FolderNotSyncedInItsParentTakesItsFilesAlong) {
  ASSERT_TRUE(fs.create_dir("/fresh").ok());
  write("/fresh/file", "content", true);
  ASSERT_TRUE(fs.sync_dir("/fresh").ok());
  fs.restart();
  EXPECT_FALSE(fs.exists("/fresh"));
  EXPECT_EQ(fs.file("/fresh/file"), std::nullopt);
}

TEST_F(MemoryFileSystemCrashTest, CrashFailsTheCallAndEveryLaterOne) {
  // crash_before(2) lets the first call succeed and fails the second with EIO, and every later
  // call fails too; restart clears the crash and drops /a, whose entry was never synced.
  fs.crash_before(2);
  EXPECT_TRUE(fs.create_dir("/a").ok());
  EXPECT_EQ(fs.create_dir("/b").error().os_error, EIO);
  EXPECT_FALSE(fs.read_file("/a").ok());
  EXPECT_TRUE(fs.crashed());
  fs.restart();
  EXPECT_FALSE(fs.crashed());
  EXPECT_FALSE(fs.exists("/a"));
  EXPECT_TRUE(fs.create_dir("/b").ok());
}

TEST(MemoryFileSystemFaultTest, FailsTheChosenCallOfTheChosenPathOnce) {
  MemoryFileSystem fs;
  fs.add_file("/d/a", "1");
  fs.add_file("/d/b", "2");
  // Only calls on /d/b are counted, so the read of /d/a does not use up the count; the second read
  // of /d/b fails once, and calls() records all four reads, the failed one included.
  fs.fail(FileOp::ReadFile, EACCES, "/d/b", 2);
  EXPECT_TRUE(fs.read_file("/d/a").ok());
  EXPECT_TRUE(fs.read_file("/d/b").ok());
  auto failed = fs.read_file("/d/b");
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().kind, IoErrorKind::PermissionDenied);
  EXPECT_TRUE(fs.read_file("/d/b").ok());
  EXPECT_EQ(fs.calls().size(), 4u);
}

}  // namespace
}  // namespace file_system
