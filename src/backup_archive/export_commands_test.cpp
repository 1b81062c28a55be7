// Proves the export commands' checks in their order with their exact codes, that a refused
// command changes nothing, the job's states from prepare to done or failed, and the status
// record's form.

#include "backup_archive/export_commands.h"

#include <set>

#include <gtest/gtest.h>

namespace backup_archive {
namespace {

// Folds a result into "ok" or its error code so each table row compares as one string.
std::string outcome_of(const base::Result<std::string>& result) { return result.ok() ? "ok" : result.error(); }

TEST(BackupExportPrepareTest, ChecksInOrder) {
  struct Case {
    const char* what;
    std::size_t assets;
    std::uint64_t data_bytes;
    const char* file_date;
    const char* expected;
  };
  // Rows pair the field under test with later fields that are also invalid, proving which check
  // runs first. For example, 70,000 assets with an empty payload still gives "limit:data".
  const Case cases[] = {
      {"largest payload", 1, 67'108'864, "2026-04-23", "ok"},
      {"payload too large", 1, 67'108'865, "2026-04-23", "limit:data"},
      {"empty payload before the date", 70'000, 0, "bad", "limit:data"},
      {"only the shape of the date", 0, 1, "2026-13-45", "ok"},
      {"date too short", 0, 1, "2026-4-23", "bad-date"},
      {"date with slashes", 0, 1, "2026/04/23", "bad-date"},
      {"date with a letter", 0, 1, "2026-04-2x", "bad-date"},
      {"date before entries", 70'000, 1, "", "bad-date"},
      {"most assets", 65'534, 1, "2026-04-23", "ok"},
      {"one asset too many", 65'535, 1, "2026-04-23", "limit:entries"},
  };
  for (const Case& c : cases) {
    BackupJobs jobs;
    std::vector<ExportAsset> assets(c.assets, ExportAsset{"x", false});
    EXPECT_EQ(outcome_of(backup_export_prepare(jobs, assets, c.data_bytes, c.file_date)), c.expected) << c.what;
    // A refused prepare leaves no job behind.
    EXPECT_EQ(jobs.export_job != nullptr, std::string(c.expected) == "ok") << c.what;
  }
}

TEST(BackupExportPrepareTest, IdsDifferEvenWithinOneNanosecond) {
  std::set<std::string> ids;
  // 1,000 ids drawn back to back must all be distinct, lower-case hex and at most 40 characters.
  for (int i = 0; i < 1000; ++i) {
    std::string id = new_job_id();
    EXPECT_LE(id.size(), 40u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
    ids.insert(id);
  }
  EXPECT_EQ(ids.size(), 1000u);
}

TEST(BackupExportPrepareTest, BusyWhileRunningThenReplaced) {
  BackupJobs jobs;
  std::string first = backup_export_prepare(jobs, {}, 2, "2026-04-23").value();
  ASSERT_EQ(backup_export_data(jobs, "ab", first).value(), 2u);
  ASSERT_TRUE(backup_export_start(jobs, first).ok());
  // The job is Running after start, so prepare refuses and the first job stays in place.
  EXPECT_EQ(outcome_of(backup_export_prepare(jobs, {}, 2, "2026-04-23")), "busy");
  EXPECT_EQ(jobs.export_job->id, first);
  {
    std::lock_guard lock(jobs.export_job->state_lock);
    // Sets the state directly, as a failing worker would.
    jobs.export_job->state = ExportFailure{"io", {}, 0, "no-free-name"};
  }
  // A failed job keeps answering its failure until the next prepare.
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ(backup_export_status(jobs, first).value()["error"]["detail"], "no-free-name");
  std::string second = backup_export_prepare(jobs, {}, 2, "2026-04-23").value();
  EXPECT_NE(second, first);
  // Replacing the job makes the old id unknown.
  EXPECT_EQ(backup_export_status(jobs, first).error(), "no-job");
  EXPECT_EQ(backup_export_status(jobs, second).value()["state"], "receiving");
}

TEST(BackupExportDataTest, ChecksInOrder) {
  BackupJobs jobs;
  // The payload is one byte over the largest chunk, so it needs at least two chunks.
  std::string id = backup_export_prepare(jobs, {}, 4'194'305, "2026-04-23").value();
  auto data = [&](std::string_view chunk, std::optional<std::string> job) {
    auto result = backup_export_data(jobs, chunk, job);
    return result.ok() ? std::to_string(result.value()) : result.error();
  };
  const std::string four_mib(4'194'304, 'p');
  // The empty chunk is refused even with no id, so the chunk check comes before the job lookup.
  EXPECT_EQ(data("", std::nullopt), "bad-chunk") << "before the id is looked at";
  EXPECT_EQ(data(four_mib + "p", id), "bad-chunk");
  EXPECT_EQ(data("a", std::nullopt), "no-job");
  // A partial id does not match.
  EXPECT_EQ(data("a", id.substr(1)), "no-job");
  EXPECT_EQ(data(four_mib, id), "4194304");
  // 4,194,304 + 2 exceeds 4,194,305.
  EXPECT_EQ(data("ab", id), "too-large");
  EXPECT_EQ(jobs.export_job->data.size(), 4'194'304u) << "nothing appended";
  EXPECT_EQ(backup_export_start(jobs, id).error(), "incomplete");
  // One more byte makes the payload exactly complete.
  EXPECT_EQ(data("a", id), "4194305");
  ASSERT_TRUE(backup_export_start(jobs, id).ok());
  // Once Running, the job refuses further chunks.
  EXPECT_EQ(data("a", id), "state");
}

TEST(BackupExportStartTest, StatesAndSecondStarts) {
  BackupJobs jobs;
  std::string id = backup_export_prepare(jobs, {{"a.png", true}}, 3, "2026-04-23").value();
  EXPECT_EQ(backup_export_start(jobs, "nope").error(), "no-job");
  EXPECT_EQ(backup_export_start(jobs, id).error(), "incomplete");
  ASSERT_TRUE(backup_export_data(jobs, "abc", id).ok());
  auto started = backup_export_start(jobs, id);
  ASSERT_TRUE(started.ok());
  // Status reflects the state set by start at once.
  EXPECT_EQ(backup_export_status(jobs, id).value()["state"], "running");
  // Before the worker takes the payload a second start answers "state"; after, "incomplete".
  EXPECT_EQ(backup_export_start(jobs, id).error(), "state");
  {
    std::lock_guard lock(started.value()->data_lock);
    started.value()->data.clear();
  }
  // The size check runs before the state check, so the answer is "incomplete" rather than "state".
  EXPECT_EQ(backup_export_start(jobs, id).error(), "incomplete");
}

TEST(BackupExportStatusTest, RecordForm) {
  BackupJobs jobs;
  std::string id = backup_export_prepare(jobs, {}, 1, "2026-04-23").value();
  // A fresh job reports done and total as 0, and both result and error as null.
  EXPECT_EQ(shell::to_json_text(backup_export_status(jobs, id).value()),
            R"({"state":"receiving","done":0,"total":0,"result":null,"error":null})");
  {
    std::lock_guard lock(jobs.export_job->state_lock);
    // The fields map in order to fileName, bytes, originals, thumbs and thumbsSkipped in the
    // expected JSON.
    jobs.export_job->state = ExportResult{"ombrelute-backup-2026-04-23.zip", 500, 2, 1, 1};
  }
  // done and total are read from the job independently of its state.
  jobs.export_job->done = 7;
  jobs.export_job->total = 9;
  EXPECT_EQ(shell::to_json_text(backup_export_status(jobs, id).value()),
            R"({"state":"done","done":7,"total":9,"result":{"fileName":"ombrelute-backup-2026-04-23.zip","bytes":500,)"
            R"("originals":2,"thumbs":1,"thumbsSkipped":1},"error":null})");
  {
    std::lock_guard lock(jobs.export_job->state_lock);
    // The fields map to code, problems, needBytes and detail.
    jobs.export_job->state = ExportFailure{"assets", {{"a.png", "missing"}}, 0, ""};
  }
  EXPECT_EQ(shell::to_json_text(backup_export_status(jobs, id).value()),
            R"({"state":"failed","done":7,"total":9,"result":null,"error":{"code":"assets",)"
            R"("problems":[{"name":"a.png","problem":"missing"}],"needBytes":0,"detail":""}})");
}

}  // namespace
}  // namespace backup_archive
