// Proves the export run: the archive it leaves in the export folder reads back with the manifest
// it wrote; the file checks with their problems (repeats, thumbnails skipped, wrong ids, sizes);
// the free-space bound; the naming without replacing; a file changed while written; the failure
// each writer error becomes; the export folder and its free space; and, through
// the file-system seam, that a full disk, a failing sync or rename, or a crash before any
// changing step leaves no partial file, no replaced backup and (unless the process died) no
// pending record.

#include "backup_archive/export_run.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include "backup_archive/archive_reader.h"
#include "backup_archive/archive_test_support.h"
#include "file_system/memory_file_system.h"
#include "perf_diag/log_test_support.h"

namespace backup_archive {
namespace {

using file_system::FileOp;
using file_system::MemoryFileSystem;
using std::filesystem::path;
using testing::StoredFile;
using testing::stored_file;

// The data payload of every run; its size is checked in the manifest read back.
const std::string kPayload = "{\"version\":1,\"todos\":[]}";

// Each test gets an in-memory file system whose calls can be counted, failed or crashed.
// file_system_ points at it so that contexts built by run use it.
class ExportRunTest : public ::testing::Test {
 protected:
  // Stores the file at its asset path and, when it has one, its thumbnail under the first 32
  // characters of the name plus ".thumb.webp".
  void store(const StoredFile& file) {
    fs_.add_file(backup_asset_path(assets_, file.name), file.content);
    if (!file.thumb.empty())
      fs_.add_file(backup_asset_path(assets_, file.name.substr(0, 32) + ".thumb.webp"), file.thumb);
  }

  // Runs one export with a fixed date, created_at and app version. free_ stays empty unless a test
  // sets it, so the free-space check is skipped by default.
  ExportOutcome run(std::vector<ExportAsset> assets, std::string id = "1a2b") {
    ExportContext context{id,      std::move(assets), "2026-04-23", kPayload, assets_, downloads_, 1'776'000'000'000,
                          "1.4.5", [this](const path&) { return free_; }, done_, total_, *file_system_};
    return run_export(context);
  }

  // A failed outcome is recorded as a test failure with its code and detail, and an empty result
  // is returned so the test can go on.
  ExportResult succeed(std::vector<ExportAsset> assets) {
    ExportOutcome outcome = run(std::move(assets));
    if (auto* failed = std::get_if<ExportFailure>(&outcome)) {
      ADD_FAILURE() << failed->code << " " << failed->detail;
      return {};
    }
    return std::get<ExportResult>(outcome);
  }

  // The mirror of succeed: a success is recorded as a test failure and an empty ExportFailure is
  // returned.
  ExportFailure fail(std::vector<ExportAsset> assets, std::string id = "1a2b") {
    ExportOutcome outcome = run(std::move(assets), std::move(id));
    if (!std::holds_alternative<ExportFailure>(outcome)) {
      ADD_FAILURE() << "the export succeeded";
      return {};
    }
    return std::get<ExportFailure>(outcome);
  }

  // Reads an archive of the export folder back through the reader.
  ReadArchive read_back(const std::string& name) {
    // A missing archive reads as no bytes, so the reader's checks fail and name it.
    std::string bytes = fs_.file(downloads_ / name).value_or("");
    ArchiveReader reader(bytes.size());
    NullSink sink;
    EXPECT_TRUE(reader.feed(bytes, sink).ok()) << name;
    auto read = reader.finish();
    EXPECT_TRUE(read.ok()) << name;
    return read.ok() ? std::move(read).value() : ReadArchive{};
  }

  // Only final archives (and what the test put there) remain: no partial file, no pending record.
  void expect_no_leftovers() {
    // Any name containing ".partial-" left in the export folder is a leftover.
    for (const std::string& name : fs_.names(downloads_))
      EXPECT_EQ(name.find(".partial-"), std::string::npos) << name;
    EXPECT_FALSE(fs_.file(assets_ / "backup-export-pending.json"));
  }

  MemoryFileSystem fs_;
  file_system::FileSystem* file_system_ = &fs_;
  path assets_ = "/data/tray-assets";
  path downloads_ = "/home/user/Downloads";
  std::optional<std::uint64_t> free_;
  std::atomic<std::uint64_t> done_{0};
  std::atomic<std::uint64_t> total_{0};
};

// The 3,000,000-byte file spans several 1 MiB blocks in hashing, writing and reading back.
TEST_F(ExportRunTest, WritesAVerifiedArchiveWithBothFiles) {
  StoredFile picture = stored_file(std::string(3'000'000, 'i'), "png", testing::webp_bytes(100));
  StoredFile text = stored_file("some text", "txt");
  store(picture);
  store(text);
  ExportResult result = succeed({{picture.name, true}, {text.name, true}});
  EXPECT_EQ(result.file_name, "ombrelute-backup-2026-04-23.zip");
  EXPECT_EQ(result.originals, 2u);
  EXPECT_EQ(result.thumbs, 1u);
  EXPECT_EQ(result.thumbs_skipped, 1u) << "the text file has no thumbnail";
  ReadArchive read = read_back(result.file_name);
  ASSERT_EQ(read.manifest.assets.size(), 2u);
  EXPECT_EQ(read.manifest.assets[0].name, picture.name);
  EXPECT_EQ(read.manifest.assets[0].thumb->bytes, 100u);
  EXPECT_EQ(read.manifest.assets[1].name, text.name);
  EXPECT_EQ(read.manifest.data.bytes, kPayload.size());
  EXPECT_EQ(read.manifest.app_version, "1.4.5");
  EXPECT_EQ(read.manifest.created_at, 1'776'000'000'000u);
  EXPECT_EQ(result.bytes, fs_.file(downloads_ / result.file_name)->size());
  // The read-back check brings done exactly to the total set after planning.
  EXPECT_EQ(done_.load(), total_.load()) << "progress ends complete";
  expect_no_leftovers();
}

// The repeated png is dropped. The jpg shares its id and content, so it becomes a second asset
// without a thumbnail, and no skip is counted.
TEST_F(ExportRunTest, RepeatsAndSharedIdsAreArchivedOnce) {
  StoredFile png = stored_file("same content", "png", testing::webp_bytes(30));
  // substr(0, 33) keeps the 32-character id and the dot, and a different extension follows.
  StoredFile jpg{png.name.substr(0, 33) + "jpg", png.content, {}};
  store(png);
  store(jpg);
  ExportResult result = succeed({{png.name, true}, {png.name, true}, {jpg.name, true}});
  EXPECT_EQ(result.originals, 2u);
  EXPECT_EQ(result.thumbs, 1u);
  EXPECT_EQ(result.thumbs_skipped, 0u);
  ReadArchive read = read_back(result.file_name);
  ASSERT_EQ(read.manifest.assets.size(), 2u);
  EXPECT_TRUE(read.manifest.assets[0].thumb);
  EXPECT_FALSE(read.manifest.assets[1].thumb);
}

// One thumbnail one byte over 4 MiB, one with PNG bytes, one that is a directory, and one of
// exactly 4 MiB. Only the last is kept.
TEST_F(ExportRunTest, UnusableThumbnailsAreLeftOut) {
  StoredFile big = stored_file("a", "png", testing::webp_bytes(4'194'305));
  StoredFile png_thumb = stored_file("b", "png", "\x89PNG\r\n\x1a\n not a webp at all");
  StoredFile folder_thumb = stored_file("c", "png");
  StoredFile largest = stored_file("d", "png", testing::webp_bytes(4'194'304));
  for (const auto& file : {big, png_thumb, folder_thumb, largest}) store(file);
  ASSERT_TRUE(fs_.create_dir(backup_asset_path(assets_, folder_thumb.name.substr(0, 32) + ".thumb.webp")).ok());
  ExportResult result = succeed({{big.name, true}, {png_thumb.name, true}, {folder_thumb.name, true}, {largest.name, true}});
  EXPECT_EQ(result.originals, 4u);
  EXPECT_EQ(result.thumbs, 1u);
  EXPECT_EQ(result.thumbs_skipped, 3u);
}

TEST_F(ExportRunTest, FileProblemsInListOrderAndNothingWritten) {
  StoredFile good = stored_file("good", "png");
  StoredFile renamed = stored_file("renamed", "png");
  StoredFile empty = stored_file("x", "bin");
  std::string wrong_name = stored_file("other content", "png").name;
  std::string folder = std::string(32, 'f') + ".png";
  store(good);
  // Another file's content under a valid name, so its hash doesn't start with the id in that name.
  fs_.add_file(backup_asset_path(assets_, wrong_name), renamed.content);
  fs_.add_file(backup_asset_path(assets_, empty.name), "");
  // A directory stands at an asset path, which metadata reports as not a regular file.
  ASSERT_TRUE(fs_.create_dir(backup_asset_path(assets_, folder).parent_path()).ok());
  ASSERT_TRUE(fs_.create_dir(backup_asset_path(assets_, folder)).ok());
  // Calls are counted from here, so changing_calls shows that the checks made no changes.
  fs_.clear_calls();
  // The good file has no problem, and the repeated wrong_name appears only once among the
  // problems.
  ExportFailure failure = fail({{good.name, false},
                                {wrong_name, false},
                                {stored_file("never stored", "png").name, false},
                                {"../../etc/passwd", false},
                                {good.name.substr(0, 33) + "PNG", false},
                                {empty.name, false},
                                {folder, false},
                                {wrong_name, false}});
  EXPECT_EQ(failure.code, "assets");
  std::vector<AssetProblem> expected = {{wrong_name, "corrupt"},
                                        {stored_file("never stored", "png").name, "missing"},
                                        {"../../etc/passwd", "missing"},
                                        {good.name.substr(0, 33) + "PNG", "missing"},
                                        {empty.name, "corrupt"},
                                        {folder, "corrupt"}};
  EXPECT_EQ(failure.problems, expected);
  EXPECT_EQ(failure.need_bytes, 0u);
  EXPECT_EQ(failure.detail, "");
  EXPECT_EQ(fs_.changing_calls(), 0);
}

TEST_F(ExportRunTest, BadArguments) {
  EXPECT_EQ(fail({}, "").detail, "bad-args");
  EXPECT_EQ(fail({}, std::string(41, 'a')).detail, "bad-args");
  EXPECT_EQ(fail({}, "1A").detail, "bad-args");
  EXPECT_EQ(fs_.changing_calls(), 0);
}

// One run finds the exact archive size. That archive is removed, then free space one byte under
// size plus reserve must fail with need_bytes 1, and exactly that amount must succeed.
TEST_F(ExportRunTest, FreeSpaceExactlyEnoughAndOneByteShort) {
  StoredFile file = stored_file("content", "png");
  store(file);
  std::uint64_t archive_bytes = succeed({{file.name, false}}).bytes;
  fs_.remove_file(downloads_ / "ombrelute-backup-2026-04-23.zip").ok();
  free_ = archive_bytes + 2'147'483'648ull - 1;
  ExportFailure short_by_one = fail({{file.name, false}});
  EXPECT_EQ(short_by_one.code, "disk-space");
  EXPECT_EQ(short_by_one.need_bytes, 1u);
  EXPECT_EQ(short_by_one.detail, "");
  free_ = archive_bytes + 2'147'483'648ull;
  EXPECT_EQ(succeed({{file.name, false}}).bytes, archive_bytes);
}

TEST_F(ExportRunTest, TakesTheFirstFreeNameAndNeverReplaces) {
  StoredFile file = stored_file("content", "png");
  store(file);
  fs_.add_file(downloads_ / "ombrelute-backup-2026-04-23.zip", "older backup");
  fs_.add_file(downloads_ / "ombrelute-backup-2026-04-23 (2).zip", "another");
  EXPECT_EQ(succeed({{file.name, false}}).file_name, "ombrelute-backup-2026-04-23 (3).zip");
  EXPECT_EQ(fs_.file(downloads_ / "ombrelute-backup-2026-04-23.zip"), "older backup");
  // Fills every name from (4) to (999), so no number is left free.
  for (int n = 4; n <= 999; ++n) fs_.add_file(downloads_ / ("ombrelute-backup-2026-04-23 (" + std::to_string(n) + ").zip"), "x");
  ExportFailure failure = fail({{file.name, false}});
  EXPECT_EQ(failure.code, "io");
  EXPECT_EQ(failure.detail, "no-free-name");
  expect_no_leftovers();
}

TEST_F(ExportRunTest, AFileChangedWhileWritten) {
  StoredFile file = stored_file(std::string(2'500'000, 'a'), "png", testing::webp_bytes(40));
  store(file);
  // The check reads it first; the writer's open is the second.
  fs_.change_on(FileOp::OpenRead, file.name, 2, std::string(2'499'999, 'a') + "b");
  ExportFailure failure = fail({{file.name, true}});
  EXPECT_EQ(failure.code, "assets");
  EXPECT_EQ(failure.problems, (std::vector<AssetProblem>{{file.name, "corrupt"}}));
  EXPECT_EQ(failure.detail, "changed");
  expect_no_leftovers();

  // The stored file is restored, then the thumbnail changes between read_thumbnail's open and the
  // writer's.
  std::string thumb_name = file.name.substr(0, 32) + ".thumb.webp";
  fs_.add_file(backup_asset_path(assets_, file.name), file.content);
  fs_.change_on(FileOp::OpenRead, thumb_name, 2, testing::webp_bytes(41));
  failure = fail({{file.name, true}});
  EXPECT_EQ(failure.problems, (std::vector<AssetProblem>{{thumb_name, "corrupt"}}));
  expect_no_leftovers();
}

TEST_F(ExportRunTest, FailuresOfTheDiskAreNamedAndLeaveNothing) {
  StoredFile file = stored_file(std::string(3'000'000, 'z'), "png");
  store(file);
  fs_.add_file(downloads_ / "ombrelute-backup-2026-04-23.zip", "older backup");
  struct Case {
    FileOp op;
    int code;
    const char* path_part;
    const char* code_text;
    const char* detail;
  };
  // Each case makes the given operation fail with that errno on paths containing path_part.
  // Afterwards only the older backup may remain, unchanged.
  const Case cases[] = {
      {FileOp::WriteAt, ENOSPC, ".partial-", "disk-space", "disk-full"},
      {FileOp::WriteAt, EIO, ".partial-", "io", "write:Uncategorized"},
      {FileOp::Sync, EIO, ".partial-", "io", "sync:Uncategorized"},
      {FileOp::RenameNoReplace, EACCES, ".partial-", "io", "rename:PermissionDenied"},
      {FileOp::CreateNewFile, EACCES, ".partial-", "io", "create:PermissionDenied"},
      {FileOp::CreateFile, ENOSPC, "pending", "io", "disk-full"},
      {FileOp::Read, EIO, ".partial-", "io", "self-verify:write:Uncategorized"},
  };
  for (const Case& c : cases) {
    fs_.fail(c.op, c.code, c.path_part);
    ExportFailure failure = fail({{file.name, false}});
    EXPECT_EQ(failure.code, c.code_text) << c.detail;
    EXPECT_EQ(failure.detail, c.detail);
    if (failure.code == "disk-space") {
      // A full disk asks for at least the whole archive, which is larger than the 3,000,000-byte
      // file.
      EXPECT_GT(failure.need_bytes, 3'000'000u);
    }
    EXPECT_EQ(fs_.file(downloads_ / "ombrelute-backup-2026-04-23.zip"), "older backup");
    EXPECT_EQ(fs_.names(downloads_).size(), 1u) << c.detail;
    expect_no_leftovers();
  }
}

// A power loss before any changing step: after restart the export folder holds the old backup,
// and at most one new archive which is complete; a partial file is only ever left together with
// the pending record that names it, for the start-up clean-up.
TEST_F(ExportRunTest, CrashBeforeAnyStep) {
  StoredFile file = stored_file("crash test content", "png");
  store(file);
  fs_.add_file(downloads_ / "ombrelute-backup-2026-04-23.zip", "older backup");
  fs_.clear_calls();
  (void)run({{file.name, false}});
  // The dry run's archive is removed, so each crash run aims at the same " (2)" name.
  fs_.remove_file(downloads_ / "ombrelute-backup-2026-04-23 (2).zip").ok();
  int steps = fs_.changing_calls();
  ASSERT_GT(steps, 5);
  for (int step = 1; step <= steps + 1; ++step) {
    // Crashes before the given changing call; step steps + 1 lets the whole run finish.
    fs_.crash_before(step);
    (void)run({{file.name, false}});
    fs_.restart();
    EXPECT_EQ(fs_.file(downloads_ / "ombrelute-backup-2026-04-23.zip"), "older backup") << step;
    auto record = fs_.file(assets_ / "backup-export-pending.json");
    for (const std::string& name : fs_.names(downloads_)) {
      if (name == "ombrelute-backup-2026-04-23.zip") continue;
      if (name.find(".partial-") != std::string::npos) {
        ASSERT_TRUE(record) << step << " a partial file without its record";
        // The record must name exactly this partial file, the one a start-up clean-up would
        // remove.
        EXPECT_NE(record->find(name), std::string::npos) << step;
        fs_.remove_file(downloads_ / name).ok();
        continue;
      }
      EXPECT_EQ(name, "ombrelute-backup-2026-04-23 (2).zip") << step;
      read_back(name);
      fs_.remove_file(downloads_ / name).ok();
    }
    if (record) fs_.remove_file(assets_ / "backup-export-pending.json").ok();
  }
}

TEST(ExportRunRealFilesTest, LinksAndLargeFilesAreRefusedAndNothingIsReplaced) {
  char pattern[] = "/tmp/export_run_test.XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  path root = pattern;
  path assets = root / "tray-assets", downloads = root / "Downloads";
  StoredFile file = stored_file("a stored file", "png");
  StoredFile target = stored_file("the link's target", "png");
  std::filesystem::create_directories(backup_asset_path(assets, file.name).parent_path());
  std::filesystem::create_directories(backup_asset_path(assets, target.name).parent_path());
  std::ofstream(backup_asset_path(assets, file.name)) << file.content;
  std::ofstream(root / "elsewhere") << target.content;
  // A symbolic link at the asset path is refused as corrupt, even though it points to a file with
  // the right content.
  std::filesystem::create_symlink(root / "elsewhere", backup_asset_path(assets, target.name));
  // Sparse: the size is what counts, and it is refused before a byte is read.
  std::string too_large = std::string(32, 'e') + ".bin";
  std::filesystem::create_directories(backup_asset_path(assets, too_large).parent_path());
  std::ofstream(backup_asset_path(assets, too_large)).close();
  // The size the test expects to be one byte over the asset limit. The file is sparse, so no such
  // amount of data is written.
  std::filesystem::resize_file(backup_asset_path(assets, too_large), 209'715'201);
  std::filesystem::create_directories(downloads);
  std::ofstream(downloads / "ombrelute-backup-2026-04-23.zip") << "older backup";

  std::atomic<std::uint64_t> done{0}, total{0};
  auto run = [&](std::vector<ExportAsset> assets_listed) {
    ExportContext context{"ff", std::move(assets_listed), "2026-04-23", kPayload, assets, downloads, 5, "1.4.5",
                          nullptr, done, total, file_system::real_file_system()};
    return run_export(context);
  };
  ExportOutcome refused = run({{target.name, false}, {too_large, false}});
  ASSERT_TRUE(std::holds_alternative<ExportFailure>(refused));
  EXPECT_EQ(std::get<ExportFailure>(refused).problems,
            (std::vector<AssetProblem>{{target.name, "corrupt"}, {too_large, "too-large"}}));

  ExportOutcome written = run({{file.name, false}});
  ASSERT_TRUE(std::holds_alternative<ExportResult>(written));
  EXPECT_EQ(std::get<ExportResult>(written).file_name, "ombrelute-backup-2026-04-23 (2).zip");
  std::ifstream older(downloads / "ombrelute-backup-2026-04-23.zip");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(older), {}), "older backup");
  EXPECT_FALSE(std::filesystem::exists(assets / "backup-export-pending.json"));
  // Only the older backup and the new archive remain in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(downloads), {}), 2);
  std::filesystem::remove_all(root);
}

TEST(ExportFailureTest, WriterErrorsBecomeTheFailuresThePageShows) {
  struct Case {
    ArchiveError error;
    ExportFailure expected;
  };
  const Case cases[] = {
      {ArchiveError::limit("archive-size"), {"limit", {}, 0, "archive-size"}},
      {ArchiveError::changed("read"), {"assets", {{"0123.png", "corrupt"}}, 0, "changed"}},
      {ArchiveError::io("disk-full"), {"disk-space", {}, 5000, "disk-full"}},
      {ArchiveError::io("write:PermissionDenied"), {"io", {}, 0, "write:PermissionDenied"}},
      {ArchiveError::invalid("export-crc"), {"io", {}, 0, "invalid:export-crc"}},
      {ArchiveError::newer_version(), {"io", {}, 0, "newer-version"}},
  };
  // Every case uses source name "0123.png" and an archive size of 5000, which the expected
  // failures echo.
  for (const Case& c : cases)
    EXPECT_EQ(export_failure_from_write(c.error, "0123.png", 5000), c.expected) << render_archive_error(c.error);
}

TEST(ExportFolderTest, FreeSpaceOfTheFolderAndTheDownloadsFolder) {
  MemoryFileSystem fs;
  fs.add_file("/d/x", "");
  // The memory file system has no free space set yet, so the answer is unknown.
  EXPECT_EQ(folder_free_space(fs, "/d"), std::nullopt);
  fs.set_free_space(4096);
  EXPECT_EQ(folder_free_space(fs, "/d"), std::optional<std::uint64_t>(4096));

  // The variable is saved and restored, so the test leaves the process environment as it found it.
  const char* saved = std::getenv("XDG_DOWNLOAD_DIR");
  std::string kept = saved ? saved : "";
  ::setenv("XDG_DOWNLOAD_DIR", "/isolated/downloads", 1);
  EXPECT_EQ(export_directory(), (std::variant<path, std::string>(path("/isolated/downloads"))));
  if (saved) ::setenv("XDG_DOWNLOAD_DIR", kept.c_str(), 1);
  else ::unsetenv("XDG_DOWNLOAD_DIR");
}

TEST(ExportWorkerTest, EndsEveryJobAndWritesItsLine) {
  perf_diag::testing_support::TempLogFolder logs;
  MemoryFileSystem fs;
  struct Case {
    std::optional<path> assets;
    std::variant<path, std::string> downloads;
    const char* state;
    const char* line;
  };
  const Case cases[] = {
      {std::nullopt, path("/d"), "failed", "backup-export fail code=io problems=0 detail=tray assets dir unavailable ms="},
      {path("/a"), std::string("unknown path"), "failed", "backup-export fail code=io problems=0 detail=unknown path ms="},
      {path("/a"), path("/d"), "done", "backup-export ok bytes="},
  };
  for (const Case& c : cases) {
    // Each job starts Running and must end done or failed, with its perf line in the log.
    ExportJob job("abc", {}, "2026-04-23", 2);
    job.data = "{}";
    job.state = Running{};
    ExportEnvironment environment{c.assets, c.downloads, "1.4.5", nullptr, fs};
    export_worker(job, environment);
    EXPECT_EQ(job_state_name(job.state), c.state);
    std::string log = perf_diag::testing_support::TempLogFolder::read(logs.logs() / "perf.log");
    EXPECT_NE(log.find(c.line), std::string::npos) << log;
  }
}

}  // namespace
}  // namespace backup_archive
