// Proves the atomic write: on the real file system and on the in-memory one it creates missing
// folders, replaces and empties files and ignores leftovers; when any single step fails, the
// target keeps its complete old content and no temporary file remains; and a power loss before
// any step leaves the target with either its complete old or its complete new content.

#include "file_system/write_file_atomic.h"

#include <cerrno>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include <gtest/gtest.h>

#include "file_system/memory_file_system.h"

namespace file_system {
namespace {

bool has_temp_file(const std::vector<std::string>& names) {
  for (const std::string& name : names)
    if (name.find(temp_marker) != std::string::npos) return true;
  return false;
}

TEST(TempSiblingPathTest, NamesTheTargetProcessAndTime) {
  std::string name = temp_sibling_path("/a/b/todos.json").filename().string();
  std::string prefix = "todos.json.tmp-" + std::to_string(::getpid()) + "-";
  ASSERT_EQ(name.substr(0, prefix.size()), prefix);
  std::string nanoseconds = name.substr(prefix.size());
  EXPECT_GT(nanoseconds.size(), 15u);
  EXPECT_EQ(nanoseconds.find_first_not_of("0123456789"), std::string::npos);
  EXPECT_EQ(temp_sibling_path("/a/b/todos.json").parent_path(), "/a/b");
}

// The same behaviours on the real file system (under a fresh temporary folder) and in memory.
class WriteFileAtomicTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (GetParam()) {
      char pattern[] = "/tmp/write_file_atomic_test.XXXXXX";
      ASSERT_NE(::mkdtemp(pattern), nullptr);
      root_ = pattern;
      fs_ = &real_file_system();
    } else {
      root_ = "/root-folder";
      ASSERT_TRUE(memory_.create_dir(root_).ok());
      fs_ = &memory_;
    }
  }
  void TearDown() override {
    if (GetParam()) std::filesystem::remove_all(root_);
  }

  std::string content(const std::filesystem::path& path) { return fs_->read_file(path).value(); }
  std::vector<std::string> names(const std::filesystem::path& folder) { return fs_->list_dir(folder).value(); }

  std::filesystem::path root_;
  MemoryFileSystem memory_;
  FileSystem* fs_ = nullptr;
};

TEST_P(WriteFileAtomicTest, CreatesTheFolderChain) {
  std::filesystem::path target = root_ / "a" / "b" / "c.json";
  ASSERT_TRUE(write_file_atomic(*fs_, target, "{}").ok());
  EXPECT_EQ(content(target), "{}");
  EXPECT_EQ(names(root_ / "a" / "b"), std::vector<std::string>{"c.json"});
}

TEST_P(WriteFileAtomicTest, ReplacesAndEmptiesAnExistingFile) {
  std::filesystem::path target = root_ / "f.json";
  ASSERT_TRUE(write_file_atomic(*fs_, target, "old content").ok());
  ASSERT_TRUE(write_file_atomic(*fs_, target, "new").ok());
  EXPECT_EQ(content(target), "new");
  ASSERT_TRUE(write_file_atomic(*fs_, target, "").ok());
  EXPECT_EQ(content(target), "");
  EXPECT_EQ(names(root_), std::vector<std::string>{"f.json"});
}

TEST_P(WriteFileAtomicTest, LeftoverTempFileDoesNotDisturbANewWrite) {
  std::filesystem::path target = root_ / "f.json";
  ASSERT_TRUE(write_file_atomic(*fs_, root_ / "f.json.tmp-1-2", "half").ok());
  ASSERT_TRUE(write_file_atomic(*fs_, target, "whole").ok());
  EXPECT_EQ(content(target), "whole");
  EXPECT_EQ(content(root_ / "f.json.tmp-1-2"), "half");
}

TEST_P(WriteFileAtomicTest, PathWithoutParentFailsAndTouchesNothing) {
  for (std::filesystem::path target : {"/", "relative.json"}) {
    IoResult<void> result = write_file_atomic(*fs_, target, "x");
    ASSERT_FALSE(result.ok()) << target;
    EXPECT_EQ(result.error().kind, IoErrorKind::Other);
    EXPECT_EQ(result.error().message, "no parent dir");
  }
  EXPECT_TRUE(memory_.calls().size() <= 1u);  // the set-up's create_dir, in memory
}

INSTANTIATE_TEST_SUITE_P(RealAndMemory, WriteFileAtomicTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Posix" : "Memory"; });

TEST(WriteFileAtomicRealTest, FileInPlaceOfAFolderAnswersNotADirectory) {
  char pattern[] = "/tmp/write_file_atomic_test.XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  std::filesystem::path root = pattern;
  ASSERT_TRUE(write_file_atomic(root / "plain", "x").ok());
  IoResult<void> result = write_file_atomic(root / "plain" / "f.json", "y");
  std::filesystem::remove_all(root);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().description(), "not a directory");
}

// Fault injection in memory: the previous content of a target in an existing folder.
class WriteFileAtomicFaultTest : public ::testing::Test {
 protected:
  void SetUp() override { fs.add_file(target, "old content"); }

  MemoryFileSystem fs;
  const std::filesystem::path target = "/data/f.json";
};

TEST_F(WriteFileAtomicFaultTest, FailedStepKeepsTheOldFileAndLeavesNoTempFile) {
  struct Case {
    FileOp op;
    int code;
    IoErrorKind kind;
  };
  const Case cases[] = {
      {FileOp::CreateFile, EACCES, IoErrorKind::PermissionDenied},
      {FileOp::Append, ENOSPC, IoErrorKind::StorageFull},
      {FileOp::Sync, EIO, IoErrorKind::Uncategorized},
      {FileOp::Sync, EDQUOT, IoErrorKind::QuotaExceeded},
      {FileOp::Close, EIO, IoErrorKind::Uncategorized},
      {FileOp::Rename, EXDEV, IoErrorKind::CrossesDevices},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(file_op_name(c.op));
    fs.fail(c.op, c.code);
    IoResult<void> result = write_file_atomic(fs, target, "new content");
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind, c.kind);
    EXPECT_EQ(result.error().os_error, c.code);
    EXPECT_EQ(fs.file(target), "old content");
    EXPECT_EQ(fs.names("/data"), std::vector<std::string>{"f.json"});
  }
}

TEST_F(WriteFileAtomicFaultTest, FailedFolderCreationTouchesNothingElse) {
  fs.fail(FileOp::CreateDir, EROFS);
  IoResult<void> result = write_file_atomic(fs, "/data/new/f.json", "x");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().kind, IoErrorKind::ReadOnlyFilesystem);
  for (const std::string& call : fs.calls()) EXPECT_EQ(call.find("create_file"), std::string::npos) << call;
}

// The folder sync comes after the rename, so the new content is already in place; the caller
// still learns that the replacement may not survive a power loss, and after one the old
// content is back, complete.
TEST_F(WriteFileAtomicFaultTest, FailedFolderSyncReportsTheErrorWithTheNewContentInPlace) {
  fs.fail(FileOp::SyncDir, EIO, "/data");
  IoResult<void> result = write_file_atomic(fs, target, "new content");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(fs.file(target), "new content");
  EXPECT_FALSE(has_temp_file(fs.names("/data")));
  fs.restart();
  EXPECT_EQ(fs.file(target), "old content");
}

TEST_F(WriteFileAtomicFaultTest, CrashBeforeAnyStepLeavesCompleteOldOrNewContent) {
  fs.clear_calls();
  ASSERT_TRUE(write_file_atomic(fs, target, "new content").ok());
  const int steps = fs.changing_calls();
  ASSERT_GE(steps, 6);
  for (int crash_at = 1; crash_at <= steps; ++crash_at) {
    SCOPED_TRACE(crash_at);
    fs.add_file(target, "old content");
    fs.crash_before(crash_at);
    EXPECT_FALSE(write_file_atomic(fs, target, "new content").ok());
    fs.restart();
    std::optional<std::string> after = fs.file(target);
    ASSERT_TRUE(after == "old content" || after == "new content") << after.value_or("<missing>");
  }
}

TEST(WriteFileAtomicDurabilityTest, NewFoldersAndTheFileSurviveAPowerLossAfterSuccess) {
  MemoryFileSystem fs;
  ASSERT_TRUE(write_file_atomic(fs, "/x/y/z.json", "content").ok());
  fs.restart();
  EXPECT_EQ(fs.file("/x/y/z.json"), "content");
}

}  // namespace
}  // namespace file_system
