// Proves the import: what the staging sink stages and reports for each local state, the begin,
// chunk and finish commands with their argument and order faults, that any hostile archive is
// refused and leaves nothing outside the staging folder (which is removed), the cancel, the
// thumbnail commands, and the commit with its re-checks and a crash before each of its writes.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "backup_archive/archive_test_support.h"
#include "backup_archive/import_commit.h"
#include "backup_archive/import_job.h"
#include "backup_archive/webp_signature.h"
#include "file_system/gated_file_system.h"
#include "file_system/memory_file_system.h"
#include "perf_diag/log_test_support.h"

namespace backup_archive {
namespace {

using file_system::FileOp;
using file_system::MemoryFileSystem;
using shell::Json;
using std::filesystem::path;
using testing::SampleArchive;
using testing::StoredFile;
using testing::stored_file;
using testing::webp_bytes;

// An 8-byte signature followed by 40 filler bytes, 48 in all; is_webp refuses it, so it stands for
// a thumbnail that is not WebP.
std::string png_bytes() { return std::string("\x89PNG\r\n\x1a\n", 8) + std::string(40, 'p'); }

// Each test gets a new in-memory disk, an empty job slot, the assets folder, a free-space answer,
// and a two-file sample archive.
class ImportTest : public ::testing::Test {
 public:
  // The picture carries a 40-byte WebP thumbnail in the archive; the note has none, which is why
  // the note's thumbnail is always reported without a zip copy.
  ImportTest()
      : picture_(stored_file("first stored file", "png", webp_bytes(40))),
        note_(stored_file("second stored file", "txt")),
        sample_(testing::write_sample("{\"todos\":[1,2,3]}", {picture_, note_})) {}

  // Goes through backup_asset_path, so a file lands in the two-character subfolder the code under
  // test looks in.
  void put(const std::string& name, const std::string& bytes) { fs_->add_file(backup_asset_path(assets_, name), bytes); }
  // The id is the name's first 32 characters, the same prefix that local_asset_state compares with
  // the content's hash.
  std::string thumb_name(const StoredFile& file) { return thumb_file_name(file.name.substr(0, 32)); }
  std::string id_of(const StoredFile& file) { return file.name.substr(0, 32); }

  // The free-space query answers free_, which is empty unless a test sets it. A refused begin
  // yields "", so later commands on it get "no-job".
  std::string begin(std::uint64_t total) {
    auto id = backup_import_begin(jobs_, assets_, total, [this](const path&) { return free_; }, *fs_);
    EXPECT_TRUE(id.ok()) << (id.ok() ? "" : id.error());
    return id.ok() ? id.value() : "";
  }

  // The offset is sent as decimal text, as the header arrives, so the command's own parsing is
  // exercised.
  base::Result<std::uint64_t> chunk(const std::string& id, std::string_view bytes, std::uint64_t offset) {
    return backup_import_chunk(jobs_, bytes, id, std::to_string(offset));
  }

  // Streams the whole archive in chunks of `size` bytes; the first error, if any.
  std::optional<std::string> stream(const std::string& id, const std::string& bytes, std::size_t size = 7) {
    // Each chunk's offset is where it starts. For example, 20 bytes with size 7 go as offsets 0, 7
    // and 14, with the last chunk 6 bytes long.
    for (std::size_t at = 0; at < bytes.size(); at += size) {
      auto got = chunk(id, std::string_view(bytes).substr(at, size), at);
      if (!got.ok()) return got.error();
    }
    return std::nullopt;
  }

  // Imports the sample up to its report.
  Json check(const std::string& bytes) {
    // The announced total is the exact archive length, so finish sees every byte.
    job_ = begin(bytes.size());
    if (auto failed = stream(job_, bytes)) {
      ADD_FAILURE() << *failed;
      return {};
    }
    auto report = backup_import_finish(jobs_, job_);
    EXPECT_TRUE(report.ok()) << (report.ok() ? "" : report.error());
    return report.ok() ? report.value() : Json();
  }
  Json check() { return check(sample_.bytes); }

  // Matches kStagingRoot: each job stages into assets/.import/<job id>.
  path staging() const { return assets_ / ".import" / job_; }
  std::vector<std::string> staged() const { return fs_->names(staging()); }

  perf_diag::testing_support::TempLogFolder logs_;
  // A new, empty disk; the job on the old one is ended first.
  void fresh_fs() {
    // The job was begun on the current disk, so it is ended and its staging folder removed while
    // that disk still exists, before the disk is replaced.
    backup_import_cancel(jobs_, std::nullopt);
    fs_ = std::make_unique<MemoryFileSystem>();
  }

  // Held by pointer so fresh_fs can swap in an empty disk between table cases.
  std::unique_ptr<MemoryFileSystem> fs_ = std::make_unique<MemoryFileSystem>();
  BackupJobs jobs_;
  path assets_ = "/data/tray-assets";
  // Left empty by default; only the free-space test sets it.
  std::optional<std::uint64_t> free_;
  StoredFile picture_;
  StoredFile note_;
  SampleArchive sample_;
  std::string job_;
};

// For each local state, the report's per-file verdicts and the set of names staged must match the
// table.
TEST_F(ImportTest, StagesOnlyWhatIsMissingOrDiffers) {
  const std::string other_webp = webp_bytes(60, 'o');
  struct Case {
    const char* what;
    std::function<void(ImportTest&)> local;
    const char* picture;
    const char* note;
    const char* picture_thumb;
    const char* note_thumb;
    std::vector<std::string> staged;
  };
  // Staged names are the stored file's name and the thumbnail's file name, not ids.
  const std::string picture = picture_.name, note = note_.name, thumb = thumb_name(picture_);
  // Case fields, in order: label, local setup, then the picture, note, picture-thumb and
  // note-thumb verdicts, then the names expected in staging.
  const Case cases[] = {
      {"all present and equal",
       [](ImportTest& t) {
         t.put(t.picture_.name, t.picture_.content);
         t.put(t.thumb_name(t.picture_), t.picture_.thumb);
         t.put(t.note_.name, t.note_.content);
       },
       "ok", "ok", "same", "missing", {}},
      {"nothing present", [](ImportTest&) {}, "missing", "missing", "missing", "missing", {picture, thumb, note}},
      {"other content under the right name, a valid thumbnail that differs",
       [&](ImportTest& t) {
         // "edited" hashes to something other than the id, so the picture is corrupt. Its
         // differing but valid thumbnail is staged too.
         t.put(t.picture_.name, "edited");
         t.put(t.thumb_name(t.picture_), other_webp);
         t.put(t.note_.name, t.note_.content);
       },
       "corrupt", "ok", "differs", "missing", {picture, thumb}},
      {"a folder at a file's path, a 5 MiB thumbnail",
       [](ImportTest& t) {
         // A folder is not a regular file, so the picture is corrupt. The 5 MiB thumbnail exceeds
         // the size cap, so it is bad. An empty note is corrupt because size 0 is refused.
         t.fs_->add_file(backup_asset_path(t.assets_, t.picture_.name) / "inside", "x");
         t.put(t.thumb_name(t.picture_), webp_bytes(5 * 1'048'576));
         t.put(t.note_.name, "");
       },
       "corrupt", "corrupt", "bad", "missing", {picture, thumb, note}},
      {"a local thumbnail where the archive has none",
       [](ImportTest& t) {
         // The note has no thumbnail in the archive, so a local one reports "differs" yet nothing
         // is staged for it.
         t.put(t.picture_.name, t.picture_.content);
         t.put(t.thumb_name(t.picture_), t.picture_.thumb);
         t.put(t.note_.name, t.note_.content);
         t.put(t.thumb_name(t.note_), webp_bytes(30));
       },
       "ok", "ok", "same", "differs", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case starts on an empty disk, with the previous case's job ended.
    fresh_fs();
    c.local(*this);
    Json report = check();
    ASSERT_TRUE(report.is_object());
    EXPECT_EQ(report["assets"][0]["local"], c.picture);
    EXPECT_EQ(report["assets"][1]["local"], c.note);
    EXPECT_EQ(report["thumbs"][0]["local"], c.picture_thumb);
    EXPECT_EQ(report["thumbs"][1]["local"], c.note_thumb);
    EXPECT_EQ(report["thumbs"][1]["zip"], nullptr);
    EXPECT_EQ(report["thumbs"][1]["zipStaged"], false);
    // The picture's thumbnail is staged in every state except "same".
    EXPECT_EQ(report["thumbs"][0]["zipStaged"], std::string(c.picture_thumb) != "same");
    std::vector<std::string> expected = c.staged;
    std::sort(expected.begin(), expected.end());
    std::vector<std::string> got = staged();
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, expected);
    // The counts in the report must agree with what is actually in the staging folder.
    EXPECT_EQ(report["stagedFiles"], expected.size());
    std::uint64_t bytes = 0;
    for (const std::string& name : expected)
      bytes += fs_->file(staging() / name)->size();
    EXPECT_EQ(report["stagedBytes"], bytes);
    // The payload is only located.
    EXPECT_EQ(report["data"]["bytes"], sample_.payload.size());
    EXPECT_EQ(sample_.bytes.substr(report["data"]["offset"].get<std::uint64_t>(), sample_.payload.size()), sample_.payload);
    EXPECT_EQ(report["data"]["sha256"], sha256_hex_of(sample_.payload));
    // Stored files also carry their offset in the archive; the note's slice must equal its
    // content.
    EXPECT_EQ(sample_.bytes.substr(report["assets"][1]["offset"].get<std::uint64_t>(), note_.content.size()), note_.content);
  }
}

// A thumbnail that is not WebP is staged and counted, then deleted, so the counts include it but
// the folder holds only the stored file.
TEST_F(ImportTest, AThumbnailThatIsNotWebPIsStagedThenDeleted) {
  StoredFile shot = stored_file("shot", "png", png_bytes());
  std::string bytes = testing::write_sample("{}", {shot}).bytes;
  Json report = check(bytes);
  EXPECT_EQ(report["thumbs"][0]["zipStaged"], false);
  EXPECT_EQ(report["thumbs"][0]["local"], "missing");
  EXPECT_EQ(report["stagedFiles"], 2);
  EXPECT_EQ(report["stagedBytes"], shot.content.size() + shot.thumb.size());
  // Only the stored file remains staged; the thumbnail counted above is gone.
  EXPECT_EQ(staged(), std::vector<std::string>{shot.name});
}

// Free space must cover the staged bytes plus kFreeSpaceReserve. Exactly that much passes; one
// byte less fails the stream, ends the job and empties .import.
TEST_F(ImportTest, FreeSpaceKeepsTwoGibibytesInReserve) {
  // On a fresh disk nothing is local, so every byte of both files and the picture's thumbnail is
  // staged.
  const std::uint64_t need = picture_.content.size() + picture_.thumb.size() + note_.content.size();
  free_ = need + kFreeSpaceReserve;
  EXPECT_TRUE(check().is_object());
  free_ = need + kFreeSpaceReserve - 1;
  job_ = begin(sample_.bytes.size());
  EXPECT_EQ(stream(job_, sample_.bytes), "disk-space:1");
  EXPECT_TRUE(fs_->names(assets_ / ".import").empty());
  EXPECT_FALSE(jobs_.import_job);
}

// The 20-byte header is the smallest accepted. 4'194'304 bytes passes and one more is refused,
// which is the same bound the thumbnail commands enforce.
TEST(WebpSignatureTest, SmallestAndLargest) {
  std::string smallest = std::string("RIFF\x0c\0\0\0WEBPVP8 \0\0\0\0", 20);
  EXPECT_TRUE(is_webp(smallest));
  EXPECT_TRUE(is_webp(webp_bytes(4'194'304)));
  EXPECT_FALSE(is_webp(webp_bytes(4'194'305)));
}

// The bounds: 97 is refused and 98 accepted at the low end; 4'294'967'294 is accepted and
// 4'294'967'295 refused at the high end.
TEST_F(ImportTest, BeginChecksTheAnnouncedSize) {
  struct Case {
    std::uint64_t total;
    const char* error;  // null: a job
  };
  for (const Case& c : {Case{0, "invalid:length"}, Case{97, "invalid:length"}, Case{98, nullptr},
                        Case{4'294'967'294, nullptr}, Case{4'294'967'295, "limit:archive-size"}}) {
    auto admitted = begin_import(c.total);
    EXPECT_EQ(admitted.ok(), c.error == nullptr) << c.total;
    if (c.error && !admitted.ok()) {
      EXPECT_EQ(render_archive_error(admitted.error()), c.error);
    }
    // A null free-space query is enough here, since no chunk is sent.
    auto got = backup_import_begin(jobs_, assets_, c.total, nullptr, *fs_);
    EXPECT_EQ(got.ok(), c.error == nullptr) << c.total;
    if (c.error && !got.ok()) {
      EXPECT_EQ(got.error(), c.error);
    }
    // A refused begin leaves the slot empty, because the job from the previous iteration was ended
    // first.
    EXPECT_EQ(static_cast<bool>(jobs_.import_job), c.error == nullptr);
  }
  // Without an assets folder no job can be staged.
  EXPECT_EQ(backup_import_begin(jobs_, std::nullopt, 100, nullptr, *fs_).error(), "tray assets dir unavailable");
}

// Malformed arguments are refused before the job is touched; an out-of-order offset ends the job.
TEST_F(ImportTest, ChunkArgumentsAndOrder) {
  job_ = begin(sample_.bytes.size());
  std::string_view first = std::string_view(sample_.bytes).substr(0, 10);
  struct Case {
    std::string_view body;
    std::optional<std::string> job;
    std::optional<std::string> offset;
    const char* error;
  };
  // One byte over the per-chunk limit.
  const std::string big(kMaxImportChunkBytes + 1, 'x');
  // The refusals in order: empty and oversized bodies, offsets given as "-0", hex, absent, or 2^64
  // (which overflows 64 bits), an id with an extra character (no prefix match), and no id.
  const Case refusals[] = {
      {"", job_, "0", "bad-chunk"},         {big, job_, "0", "bad-chunk"},       {first, job_, "-0", "bad-offset"},
      {first, job_, "0x10", "bad-offset"},  {first, job_, std::nullopt, "bad-offset"},
      {first, job_, "18446744073709551616", "bad-offset"},                      {first, job_ + "0", "0", "no-job"},
      {first, std::nullopt, "0", "no-job"},
  };
  for (const Case& c : refusals) {
    auto got = backup_import_chunk(jobs_, c.body, c.job, c.offset);
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error(), c.error) << c.offset.value_or("none");
  }
  // None of them touched the job.
  EXPECT_EQ(backup_import_chunk(jobs_, first, job_, "+0").value(), 10);
  // A retry of the same chunk kills the job and its staging folder.
  EXPECT_EQ(chunk(job_, std::string_view(sample_.bytes).substr(10), 10).value(), sample_.bytes.size());
  // By the end of the stream the reader has already staged the missing picture.
  EXPECT_TRUE(fs_->file(staging() / picture_.name));
  // Resending offset 0 after all bytes arrived does not match the received count, so the job ends
  // with invalid:offset.
  EXPECT_EQ(backup_import_chunk(jobs_, first, job_, "0").error(), "invalid:offset");
  EXPECT_FALSE(jobs_.import_job);
  EXPECT_FALSE(fs_->exists(staging()));
  EXPECT_EQ(backup_import_chunk(jobs_, first, job_, "0").error(), "no-job");
  // The failure is logged with its stage and code, and cleanup is reported as ok.
  std::string log = perf_diag::testing_support::TempLogFolder::read(logs_.logs() / "perf.log");
  EXPECT_NE(log.find("backup-import fail stage=chunk code=invalid:offset cleanup=ok"), std::string::npos) << log;
}

// Finish needs every announced byte and is answered only once per job.
TEST_F(ImportTest, FinishOnceAfterTheLastByte) {
  job_ = begin(sample_.bytes.size());
  ASSERT_EQ(stream(job_, sample_.bytes.substr(0, sample_.bytes.size() - 1)), std::nullopt);
  // One byte short, finish fails and removes the job along with its staging.
  EXPECT_EQ(backup_import_finish(jobs_, job_).error(), "invalid:truncated");
  EXPECT_FALSE(jobs_.import_job);
  EXPECT_FALSE(fs_->exists(staging()));

  check();
  // A wrong id is "no-job" and leaves the finished job in place.
  EXPECT_EQ(backup_import_finish(jobs_, "other").error(), "no-job");
  EXPECT_TRUE(jobs_.import_job);
  // Once finish has taken the reader, a chunk is refused with invalid:state.
  EXPECT_EQ(chunk(job_, "x", sample_.bytes.size()).error(), "invalid:state");
  check();
  // A second finish on the same finished job fails and ends it.
  EXPECT_EQ(backup_import_finish(jobs_, job_).error(), "invalid:state");
  EXPECT_FALSE(jobs_.import_job);
  EXPECT_FALSE(fs_->exists(staging()));
}

TEST_F(ImportTest, ANewBeginEndsTheOldJob) {
  job_ = begin(sample_.bytes.size());
  ASSERT_EQ(stream(job_, sample_.bytes.substr(0, sample_.bytes.size() - 30)), std::nullopt);
  ASSERT_TRUE(fs_->exists(staging()));
  std::string old = job_;
  // Even a refused begin ends it.
  EXPECT_FALSE(backup_import_begin(jobs_, assets_, 97, nullptr, *fs_).ok());
  EXPECT_FALSE(fs_->exists(staging()));
  std::string newer = begin(sample_.bytes.size());
  // The old id no longer matches the slot.
  EXPECT_EQ(chunk(old, sample_.bytes.substr(0, 5), 0).error(), "no-job");
  EXPECT_EQ(chunk(newer, sample_.bytes.substr(0, 5), 0).value(), 5);
}

// Every single-byte change of the archive is refused somewhere on the way (reader or sink), and
// then nothing is left: no staging folder, no file outside it, no job.
TEST_F(ImportTest, EveryDamagedArchiveIsRefusedAndLeavesNothing) {
  for (std::size_t at = 0; at < sample_.bytes.size(); ++at) {
    std::string bytes = sample_.bytes;
    bytes[at] = static_cast<char>(bytes[at] ^ 0x20);
    fresh_fs();
    job_ = begin(bytes.size());
    std::optional<std::string> failed = stream(job_, bytes, 64);
    // If the reader and sink accept every chunk, finish must still catch the damage.
    if (!failed) {
      auto report = backup_import_finish(jobs_, job_);
      ASSERT_FALSE(report.ok()) << "byte " << at << " was accepted";
      failed = report.error();
    }
    EXPECT_FALSE(jobs_.import_job) << at;
    EXPECT_FALSE(fs_->exists(assets_ / ".import" / job_)) << at << " " << *failed;
    // The assets folder may keep an empty .import folder and nothing else.
    EXPECT_TRUE(fs_->names(assets_).empty() || fs_->names(assets_) == std::vector<std::string>{".import"}) << at;
  }
}

// Cancel without an id is a no-op on an empty slot. With a different id it leaves the job alone;
// with the job's id, or with no id, it ends the job.
TEST_F(ImportTest, CancelEndsOnlyItsJob) {
  backup_import_cancel(jobs_, std::nullopt);
  job_ = begin(sample_.bytes.size());
  ASSERT_EQ(stream(job_, sample_.bytes.substr(0, sample_.bytes.size() - 30)), std::nullopt);
  backup_import_cancel(jobs_, "earlier");
  EXPECT_TRUE(jobs_.import_job);
  EXPECT_TRUE(fs_->exists(staging()));
  backup_import_cancel(jobs_, job_);
  EXPECT_FALSE(jobs_.import_job);
  EXPECT_FALSE(fs_->exists(staging()));
  job_ = begin(sample_.bytes.size());
  backup_import_cancel(jobs_, std::nullopt);
  EXPECT_FALSE(jobs_.import_job);
  // None of the cancels logged a cleanup failure.
  EXPECT_EQ(perf_diag::testing_support::TempLogFolder::read(logs_.logs() / "perf.log").find("cleanup-fail"),
            std::string::npos);
}

// Begin blocks from startup_cleanup_started until startup_cleanup_ended. The 100 ms sleep gives it
// time to get through if it were not blocked.
TEST_F(ImportTest, NewJobsWaitForTheStartupCleanup) {
  jobs_.startup_cleanup_started();
  std::atomic<bool> began{false};
  std::thread importer([&] {
    (void)backup_import_begin(jobs_, assets_, 100, nullptr, *fs_);
    began = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(began);
  jobs_.startup_cleanup_ended();
  importer.join();
  EXPECT_TRUE(began);
}

// The command reads the local thumbnail afresh on each call, so it reflects later changes to the
// file.
TEST_F(ImportTest, LocalThumbAnswersOnlyAThumbnailThatDiffers) {
  const std::string local = webp_bytes(60, 'l');
  put(thumb_name(picture_), local);
  job_ = begin(sample_.bytes.size());
  ASSERT_EQ(stream(job_, sample_.bytes), std::nullopt);
  // Before finish there is no report to say which thumbnails differ.
  EXPECT_EQ(backup_import_local_thumb(jobs_, job_, id_of(picture_)).error(), "state");
  ASSERT_TRUE(backup_import_finish(jobs_, job_).ok());
  EXPECT_EQ(backup_import_local_thumb(jobs_, "other", id_of(picture_)).error(), "no-job");
  EXPECT_EQ(backup_import_local_thumb(jobs_, job_, std::string(32, 'a')).error(), "unknown-thumb");
  // The note's thumbnail is missing locally, not differing.
  EXPECT_EQ(backup_import_local_thumb(jobs_, job_, id_of(note_)).error(), "not-differs");
  EXPECT_EQ(backup_import_local_thumb(jobs_, job_, id_of(picture_)).value(), local);
  // Grown past the 4'194'304-byte cap after finish.
  put(thumb_name(picture_), webp_bytes(4'194'305));
  EXPECT_EQ(backup_import_local_thumb(jobs_, job_, id_of(picture_)).error(), "too-large");
  ASSERT_TRUE(fs_->remove_file(backup_asset_path(assets_, thumb_name(picture_))).ok());
  EXPECT_EQ(backup_import_local_thumb(jobs_, job_, id_of(picture_)).error(), "read:NotFound");
}

// Put-thumb validates the body and the thumbnail's state; a later put replaces an earlier one, and
// commit writes the last.
TEST_F(ImportTest, PutThumbStagesTheLastValidThumbnail) {
  put(note_.name, note_.content);
  put(picture_.name, picture_.content);
  put(thumb_name(picture_), picture_.thumb);
  check();
  // Refused because the picture's local thumbnail is already "same", even though this body differs
  // from it.
  EXPECT_EQ(backup_import_put_thumb(jobs_, webp_bytes(50), job_, id_of(picture_)).error(), "same");
  EXPECT_EQ(backup_import_put_thumb(jobs_, png_bytes(), job_, id_of(note_)).error(), "invalid-thumb");
  EXPECT_EQ(backup_import_put_thumb(jobs_, webp_bytes(4'194'305), job_, id_of(note_)).error(), "invalid-thumb");
  EXPECT_EQ(backup_import_put_thumb(jobs_, webp_bytes(50), std::nullopt, id_of(note_)).error(), "no-job");
  // An absent id matches no thumbnail.
  EXPECT_EQ(backup_import_put_thumb(jobs_, webp_bytes(50), job_, std::nullopt).error(), "unknown-thumb");
  EXPECT_TRUE(backup_import_put_thumb(jobs_, webp_bytes(50, '1'), job_, id_of(note_)).ok());
  EXPECT_TRUE(backup_import_put_thumb(jobs_, webp_bytes(50, '2'), job_, id_of(note_)).ok());
  auto result = backup_import_commit(jobs_, job_, {id_of(note_)});
  ASSERT_TRUE(result.ok()) << result.error();
  // Only the third count, thumbs_added, is 1: the note's thumbnail was written, and the stored
  // files were already in place.
  EXPECT_EQ(result.value(), (CommitResult{0, 0, 1, 0, 0}));
  EXPECT_EQ(fs_->file(backup_asset_path(assets_, thumb_name(note_))), webp_bytes(50, '2'));
}

// Commit looks at each target again rather than trusting the report from finish.
TEST_F(ImportTest, CommitChecksEachTargetAgain) {
  const std::string local_thumb = webp_bytes(60, 'l');
  struct Case {
    const char* what;
    std::function<void(ImportTest&)> before_finish;
    std::function<void(ImportTest&)> after_finish;
    // Ids in the case table are written as "picture" or "note" and mapped in the loop below;
    // anything else is passed through as given.
    std::vector<std::string> thumbs;  // ids, "picture" or "note"
    std::optional<CommitResult> result;
    const char* error;
  };
  auto all_local = [](ImportTest& t) {
    t.put(t.picture_.name, t.picture_.content);
    t.put(t.note_.name, t.note_.content);
    t.put(t.thumb_name(t.picture_), t.picture_.thumb);
  };
  auto nothing = [](ImportTest&) {};
  const Case cases[] = {
      {"nothing staged, no thumbnails", all_local, nothing, {}, CommitResult{}, nullptr},
      {"missing files are added", nothing, nothing, {"picture"}, CommitResult{2, 0, 1, 0, 0}, nullptr},
      {"a corrupt file is repaired",
       [](ImportTest& t) { t.put(t.note_.name, "edited"); t.put(t.picture_.name, t.picture_.content); }, nothing, {},
       CommitResult{0, 1, 0, 0, 0}, nullptr},
      {"a file written by the store after finish is kept", nothing,
       [](ImportTest& t) { t.put(t.note_.name, t.note_.content); }, {}, CommitResult{1, 0, 0, 0, 1}, nullptr},
      {"a thumbnail that became equal to the staged one is kept",
       [&](ImportTest& t) { all_local(t); t.put(t.thumb_name(t.picture_), local_thumb); },
       [](ImportTest& t) { t.put(t.thumb_name(t.picture_), t.picture_.thumb); }, {"picture"}, CommitResult{0, 0, 0, 0, 1},
       nullptr},
      {"a differing thumbnail unchanged since finish is replaced",
       [&](ImportTest& t) { all_local(t); t.put(t.thumb_name(t.picture_), local_thumb); }, nothing, {"picture", "picture"},
       CommitResult{0, 0, 0, 1, 0}, nullptr},
      {"a differing thumbnail rewritten since finish is kept",
       [&](ImportTest& t) { all_local(t); t.put(t.thumb_name(t.picture_), local_thumb); },
       [](ImportTest& t) { t.put(t.thumb_name(t.picture_), webp_bytes(70)); }, {"picture"}, CommitResult{0, 0, 0, 0, 1},
       nullptr},
      {"a thumbnail missing at finish and corrupt now",
       [](ImportTest& t) { t.put(t.picture_.name, t.picture_.content); t.put(t.note_.name, t.note_.content); },
       [](ImportTest& t) { t.fs_->add_file(backup_asset_path(t.assets_, t.thumb_name(t.picture_)), "junk"); },
       {"picture"}, std::nullopt, "commit:thumb-changed"},
      {"a thumbnail without a staged copy", all_local, nothing, {"note"}, std::nullopt, "commit:no-staged-thumb"},
      {"an unknown id", all_local, nothing, {std::string(32, 'b')}, std::nullopt, "commit:unknown-thumb"},
      {"a folder where a file goes", nothing,
       [](ImportTest& t) { t.fs_->add_file(backup_asset_path(t.assets_, t.picture_.name) / "x", "x"); }, {},
       std::nullopt, "commit:target-dir"},
      {"a staged file that vanished", nothing,
       [](ImportTest& t) { (void)t.fs_->remove_file(t.staging() / t.note_.name); }, {}, std::nullopt,
       "commit:missing-staged"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fresh_fs();
    c.before_finish(*this);
    check();
    c.after_finish(*this);
    std::vector<std::string> ids;
    for (const std::string& which : c.thumbs)
      ids.push_back(which == "picture" ? id_of(picture_) : which == "note" ? id_of(note_) : which);
    auto result = backup_import_commit(jobs_, job_, ids);
    if (c.error) {
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.error(), c.error);
      continue;
    }
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(result.value(), *c.result);
    // Whatever each case did, a successful commit leaves both stored files holding the archive's
    // content.
    EXPECT_EQ(fs_->file(backup_asset_path(assets_, picture_.name)), picture_.content);
    EXPECT_EQ(fs_->file(backup_asset_path(assets_, note_.name)), note_.content);
    // A second commit finds everything in place.
    auto again = backup_import_commit(jobs_, job_, ids);
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again.value().added + again.value().repaired + again.value().thumbs_added, 0u);
  }
  EXPECT_EQ(backup_import_commit(jobs_, "other", {}).error(), "no-job");
  job_ = begin(sample_.bytes.size());
  // A job that has not finished cannot be committed.
  EXPECT_EQ(backup_import_commit(jobs_, job_, {}).error(), "commit:state");
}

// A cancel or another command must not wait while commit is blocked on the disk.
TEST_F(ImportTest, ACancelDuringACommitAnswersAtOnceAndTheCommitCompletes) {
  // Wraps the memory disk so the test can hold file operations at a gate.
  file_system::GatedFileSystem gated(*fs_);
  auto id = backup_import_begin(jobs_, assets_, sample_.bytes.size(), [this](const path&) { return free_; }, gated);
  ASSERT_TRUE(id.ok());
  job_ = id.value();
  ASSERT_EQ(stream(job_, sample_.bytes), std::nullopt);
  ASSERT_TRUE(backup_import_finish(jobs_, job_).ok());

  gated.shut();
  auto commit = std::async(std::launch::async, [&] { return backup_import_commit(jobs_, job_, {}); });
  // From here on, commit is blocked inside a file operation while holding its claim on the job.
  gated.wait_until_held();
  // Other commands on the job answer at once rather than wait for the sync.
  auto others = std::async(std::launch::async, [&] {
    EXPECT_EQ(backup_import_local_thumb(jobs_, job_, id_of(picture_)).error(), "busy");
    backup_import_cancel(jobs_, job_);
  });
  bool prompt = others.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
  if (prompt) {
    EXPECT_FALSE(jobs_.import_job);
    // The slot is empty, but the staging folder stays while commit still reads from it.
    EXPECT_TRUE(fs_->exists(staging()));  // still in use by the commit
  }
  // The gate is opened before the prompt check fails, so commit.get cannot hang the test.
  gated.open();
  EXPECT_TRUE(prompt) << "the cancel waited for the commit";
  others.get();

  auto result = commit.get();
  ASSERT_TRUE(result.ok()) << result.error();
  // The cancelled job's commit still adds both missing files.
  EXPECT_EQ(result.value(), (CommitResult{2, 0, 0, 0, 0}));
  EXPECT_EQ(fs_->file(backup_asset_path(assets_, picture_.name)), picture_.content);
  EXPECT_EQ(fs_->file(backup_asset_path(assets_, note_.name)), note_.content);
  // The cancelled job's staging folder goes once the commit is done with it.
  EXPECT_FALSE(fs_->exists(staging()));
  EXPECT_EQ(backup_import_commit(jobs_, job_, {}).error(), "no-job");
}

// A pipe where a thumbnail belongs is reported bad without opening it: opening a pipe waits for a
// writer that never comes.
TEST(LocalCopiesRealFiles, APipeAtAThumbnailNameIsBadWithoutBlocking) {
  auto dir = std::filesystem::temp_directory_path() / ("import-fifo-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  path pipe = dir / "0123456789abcdef0123456789abcdef.thumb.webp";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  auto& fs = file_system::real_file_system();
  auto probed = std::async(std::launch::async, [&] {
    return std::tuple(local_thumb_state(fs, pipe).kind, read_capped(fs, pipe, 10).ok(), sha256_of_file(fs, pipe).ok(),
                      local_asset_state(fs, pipe, "0123456789abcdef0123456789abcdef"));
  });
  // The 5-second bound turns a blocked open into a failure instead of a hang.
  ASSERT_EQ(probed.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(probed.get(), std::tuple(ThumbProbe::Kind::bad, false, false, LocalAssetState::corrupt));
  std::filesystem::remove_all(dir);
}

// A power loss before any changing step of the commit: after the restart every stored file and
// thumbnail is either its old complete self or the new complete file.
TEST_F(ImportTest, CrashAtEveryWriteOfTheCommit) {
  const std::string old_thumb = webp_bytes(60, 'l');
  for (int n = 1;; ++n) {
    SCOPED_TRACE(n);
    fresh_fs();
    // This setup needs every kind of write: the picture is missing, the note is corrupt, and the
    // thumbnail differs.
    put(note_.name, "edited");
    put(thumb_name(picture_), old_thumb);
    check();
    fs_->clear_calls();
    fs_->crash_before(n);
    auto result = backup_import_commit(jobs_, job_, {id_of(picture_)});
    bool crashed = fs_->crashed();
    fs_->restart();
    auto picture = fs_->file(backup_asset_path(assets_, picture_.name));
    auto note = fs_->file(backup_asset_path(assets_, note_.name));
    auto thumb = fs_->file(backup_asset_path(assets_, thumb_name(picture_)));
    // The picture may be absent after a crash, but never partly written.
    EXPECT_TRUE(!picture || *picture == picture_.content);
    EXPECT_TRUE(note == "edited" || note == note_.content);
    EXPECT_TRUE(thumb == old_thumb || thumb == picture_.thumb);
    if (!crashed) {
      ASSERT_TRUE(result.ok()) << result.error();
      // Added picture, repaired note, and a replaced thumbnail in the fourth field.
      EXPECT_EQ(result.value(), (CommitResult{1, 1, 0, 1, 0}));
      EXPECT_EQ(picture, picture_.content);
      EXPECT_EQ(note, note_.content);
      EXPECT_EQ(thumb, picture_.thumb);
      break;
    }
    // Caps the loop in case the crash never stops happening.
    ASSERT_LT(n, 200);
  }
}

}  // namespace
}  // namespace backup_archive
