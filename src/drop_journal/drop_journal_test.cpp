// The drop journal over the in-memory file system: the first start, files that cannot be read or
// parsed (set aside, never overwritten), the changes and what each writes, failed saves that keep
// memory as it was, pruning by a saved trays text, and power losses in the middle of a save.
#include "drop_journal/drop_journal.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <future>

#include <gtest/gtest.h>

#include "file_system/gated_file_system.h"
#include "file_system/memory_file_system.h"

namespace drop_journal {
namespace {

using file_system::FileOp;
using file_system::MemoryFileSystem;
using shell::Json;

const std::filesystem::path folder = "/home/u/.local/share/com.ombrelute.app/tray-assets";
const std::filesystem::path file = folder / "drop-journal.json";
constexpr std::uint64_t kNow = 1767225600000;
const std::string aside_name = "drop-journal.unreadable-1767225600000.json";

BatchRec batch(std::string id, std::string tray = "t1", std::uint32_t planned = 2, std::uint32_t done = 0) {
  return BatchRec{std::move(id), std::move(tray), planned, done, 1000};
}

EntryRec entry(std::string item, std::string tray = "t1", std::string batch_id = "b1") {
  return EntryRec{item, std::move(tray), std::move(batch_id), SortedJson{{"type", "file"}, {"id", item}}, nullptr, 2000};
}

class DropJournalTest : public ::testing::Test {
 protected:
  DropJournal& fresh() {
    journal.emplace(file, *fs);
    journal->now_ms = [] { return kNow; };
    return *journal;
  }

  Json snapshot() { return drop_journal_snapshot(*journal); }
  std::string saved() { return fs->file(file).value_or("<none>"); }

  std::unique_ptr<MemoryFileSystem> fs = std::make_unique<MemoryFileSystem>();
  std::optional<DropJournal> journal;
};

TEST_F(DropJournalTest, FirstStartIsEmptyAndTheFirstBatchCreatesTheFile) {
  fresh();
  EXPECT_EQ(snapshot(), Json::parse(R"({"entries":[],"batches":[],"unreadable":false})"));
  EXPECT_FALSE(fs->file(file));
  ASSERT_TRUE(drop_journal_batch_begin(*journal, batch("b1")).ok());
  EXPECT_EQ(saved(), R"({"format":1,"batches":[{"batchId":"b1","trayId":"t1","planned":2,"done":0,"startedAt":1000}],"entries":[]})");
}

TEST_F(DropJournalTest, AFileThatCannotBeParsedIsSetAsideAndReportedOnce) {
  std::string arrays = "[";
  for (int i = 0; i < 600'000; ++i) arrays += i == 0 ? "[]" : ",[]";
  arrays += "]";
  const std::string item_of_arrays = R"({"itemId":"i","trayId":"t","batchId":"b","item":)" + arrays + R"(,"createdAt":1})";
  const std::pair<const char*, std::string> bad_files[] = {
      {"keys missing", "{}"},
      {"repeated key", R"({"format":1,"batches":[],"batches":[],"entries":[]})"},
      {"wrong type", R"({"format":"1","batches":[],"entries":[]})"},
      {"truncated body", R"({"format":1,"batches":[{"batchId":"b1","tr)"},
      {"50 MiB of garbage", std::string(50u << 20, '\x7f')},
      {"entries past the file's budget of arrays and objects together",
       R"({"format":1,"batches":[],"entries":[)" + item_of_arrays + "," + item_of_arrays + "]}"},
  };
  for (const auto& [name, content] : bad_files) {
    SCOPED_TRACE(name);
    fs = std::make_unique<MemoryFileSystem>();
    fs->add_file(file, content);
    fresh();
    EXPECT_EQ(snapshot(), Json::parse(R"({"entries":[],"batches":[],"unreadable":true})"));
    EXPECT_EQ(fs->file(folder / aside_name), content);
    EXPECT_FALSE(fs->file(file));
    // One claim reports it, and keeps its notice in the same change, until a page has shown it.
    EXPECT_EQ(drop_journal_claim(*journal).value()["unreadable"], true);
    EXPECT_EQ(drop_journal_claim(*journal).value()["unreadable"], false);
    EXPECT_EQ(snapshot()["unreadable"], false);
    EXPECT_EQ(drop_journal_notices(*journal), (std::vector<NoticeRec>{{"n-1", "unreadable", 1}}));
    EXPECT_EQ(Json::parse(saved())["notices"], Json::parse(R"([{"noticeId":"n-1","kind":"unreadable","count":1}])"));
    ASSERT_TRUE(drop_journal_batch_begin(*journal, batch("b1")).ok());
    EXPECT_EQ(fs->file(folder / aside_name), content);
  }
  // One set aside earlier in the same millisecond is kept; the new one takes the next name.
  fs->add_file(file, "{}");
  fresh();
  EXPECT_EQ(snapshot()["unreadable"], true);
  EXPECT_EQ(fs->file(folder / aside_name), bad_files[std::size(bad_files) - 1].second);
  EXPECT_EQ(fs->file(folder / "drop-journal.unreadable-1767225600001.json"), "{}");
}

// Notices that cannot be read lose only themselves: the batch and the entry beside them load,
// are claimed and settled as ever, the file stays where it is, and an "unreadable" notice takes
// their place until a page has shown it. One of a kind the panel cannot tell is left out.
TEST_F(DropJournalTest, NoticesThatCannotBeReadLoseOnlyThemselves) {
  const std::string records =
      R"({"format":1,"batches":[{"batchId":"b1","trayId":"t1","planned":3,"done":1,"startedAt":9,"runId":"r0"}],)"
      R"("entries":[{"itemId":"i1","trayId":"t1","batchId":"b1","item":{"id":"i1"},"createdAt":6,"runId":"r0"}])";
  const NoticeRec unreadable{"nrun-2-1", "unreadable", 1};
  const NoticeRec failed{"n0", "failed", 2};
  const std::tuple<const char*, std::string, std::vector<NoticeRec>> cases[] = {
      {"a map", R"(,"notices":{}})", {unreadable}},
      {"a negative count", R"(,"notices":[{"noticeId":"n9","kind":"failed","count":-1}]})", {unreadable}},
      {"a good one beside a bad one", R"(,"notices":[{"noticeId":"n0","kind":"failed","count":2},{"noticeId":"n9","count":1}]})",
       {failed, unreadable}},
      {"an unknown kind", R"(,"notices":[{"noticeId":"n9","kind":"later","count":4},{"noticeId":"n0","kind":"failed","count":2}]})",
       {failed}},
      {"a count too large to read", R"(,"notices":[{"noticeId":"n9","kind":"failed","count":1e999},{"noticeId":"n0","kind":"failed","count":2}]})",
       {failed, unreadable}},
  };
  for (const auto& [name, notices, loaded] : cases) {
    SCOPED_TRACE(name);
    fs = std::make_unique<MemoryFileSystem>();
    fs->add_file(file, records + notices);
    fresh().run_id = "run-2";
    EXPECT_EQ(snapshot()["unreadable"], false);
    EXPECT_EQ(drop_journal_notices(*journal), loaded);
    EXPECT_EQ(saved(), records + notices) << "the file stays as it was until a change";
    EXPECT_EQ(fs->names(folder), std::vector<std::string>{"drop-journal.json"}) << "nothing set aside";
    auto claimed = drop_journal_claim(*journal).value();
    EXPECT_EQ(claimed["batches"].size(), 1u);
    EXPECT_EQ(claimed["entries"].size(), 1u);
    EXPECT_EQ(claimed["unreadable"], false);
    std::vector<std::string> ids;
    for (const auto& notice : loaded) ids.push_back(notice.notice_id);
    ASSERT_EQ(drop_journal_told(*journal, ids).value(), loaded.size());
    EXPECT_EQ(Json::parse(saved()).contains("notices"), false) << "bad and unknown notices are gone with the told ones";
    ASSERT_EQ(Json::parse(saved())["entries"].size(), 1u);
  }
}

// A file that starts with a byte-order mark, as an editor may save it, loads as it is.
TEST_F(DropJournalTest, AFileStartingWithAByteOrderMarkLoads) {
  const std::string records =
      R"({"format":1,"batches":[{"batchId":"b1","trayId":"t1","planned":5,"done":2,"startedAt":9,"runId":"r0"}],"entries":[]})";
  fs->add_file(file, "\xEF\xBB\xBF" + records);
  fresh().run_id = "run-2";
  auto claimed = drop_journal_claim(*journal).value();
  EXPECT_EQ(claimed["unreadable"], false);
  ASSERT_EQ(claimed["batches"].size(), 1u);
  EXPECT_EQ(claimed["batches"][0]["planned"], 5);
  EXPECT_EQ(claimed["batches"][0]["done"], 2);
  EXPECT_EQ(fs->names(folder), std::vector<std::string>{"drop-journal.json"}) << "nothing set aside";
}

TEST_F(DropJournalTest, AFileThatCannotBeReadIsSetAsideBeforeAnySaveCanReplaceIt) {
  const std::string pending = R"({"format":1,"batches":[],"entries":[{"itemId":"i9","trayId":"t","batchId":"b","item":{},"createdAt":1}]})";
  fs->add_file(file, pending);
  fs->fail(FileOp::ReadFile, EACCES, "drop-journal.json");
  fresh();
  EXPECT_EQ(snapshot()["unreadable"], true);
  ASSERT_TRUE(drop_journal_entry_add(*journal, entry("i1")).ok());
  EXPECT_EQ(fs->file(folder / aside_name), pending);
  EXPECT_EQ(Json::parse(saved())["entries"].size(), 1u);
}

TEST_F(DropJournalTest, AnUnreadableFileThatCannotBeMovedIsNeverOverwritten) {
  const std::string pending = R"({"format":1,"batches":[],"entries":[]})";
  fs->add_file(file, pending);
  fs->fail(FileOp::ReadFile, EIO, "drop-journal.json");
  fs->fail(FileOp::RenameNoReplace, EACCES, "unreadable");  // at the load
  fs->fail(FileOp::RenameNoReplace, EACCES, "unreadable");  // before the first save
  fresh();
  EXPECT_EQ(drop_journal_batch_begin(*journal, batch("b1")).error(), "write:PermissionDenied");
  EXPECT_EQ(saved(), pending);
  EXPECT_EQ(snapshot()["batches"].size(), 0u);
  // Once it can be moved, the change goes through and the old file is kept aside.
  ASSERT_TRUE(drop_journal_batch_begin(*journal, batch("b1")).ok());
  EXPECT_EQ(fs->file(folder / aside_name), pending);
  EXPECT_EQ(snapshot()["batches"].size(), 1u);
}

TEST_F(DropJournalTest, AnOlderFormatAndUnknownKeysAreRewrittenAtTheNextChange) {
  fs->add_file(file, R"({"version":2,"format":7,"batches":[{"batchId":"b0","trayId":"t","planned":1,"startedAt":5,"x":1}],"entries":[]})");
  fresh();
  EXPECT_EQ(snapshot()["unreadable"], false);
  ASSERT_TRUE(drop_journal_batch_end(*journal, "nope").ok());
  EXPECT_EQ(Json::parse(saved())["format"], 7);  // nothing matched, nothing written
  ASSERT_TRUE(drop_journal_batch_begin(*journal, batch("b1")).ok());
  EXPECT_EQ(saved(), R"({"format":1,"batches":[{"batchId":"b0","trayId":"t","planned":1,"done":0,"startedAt":5},)"
                     R"({"batchId":"b1","trayId":"t1","planned":2,"done":0,"startedAt":1000}],"entries":[]})");
}

TEST_F(DropJournalTest, BatchesAndEntriesAreReplacedMovedToTheEndAndCounted) {
  fresh();
  ASSERT_TRUE(drop_journal_batch_begin(*journal, batch("b1", "t1", 2)).ok());
  ASSERT_TRUE(drop_journal_batch_begin(*journal, batch("b2")).ok());
  ASSERT_TRUE(drop_journal_batch_begin(*journal, batch("b1", "t9", 5)).ok());
  ASSERT_TRUE(drop_journal_entry_add(*journal, entry("i1")).ok());
  ASSERT_TRUE(drop_journal_entry_add(*journal, entry("i2")).ok());
  ASSERT_TRUE(drop_journal_entry_add(*journal, entry("i1")).ok());
  ASSERT_TRUE(drop_journal_entry_add(*journal, entry("i3", "t1", "gone")).ok());
  Json now = snapshot();
  ASSERT_EQ(now["batches"].size(), 2u);
  EXPECT_EQ(now["batches"][1], Json::parse(R"({"batchId":"b1","trayId":"t9","planned":5,"done":3,"startedAt":1000})"));
  EXPECT_EQ(now["batches"][0]["done"], 0);
  EXPECT_EQ(journal_item_ids(*journal), (std::vector<std::string>{"i2", "i1", "i3"}));
  EXPECT_EQ(now["entries"][1]["item"].dump(), R"({"id":"i1","type":"file"})");

  // The count stops at the largest value.
  ASSERT_TRUE(drop_journal_batch_begin(*journal, batch("full", "t1", 1, UINT32_MAX)).ok());
  ASSERT_TRUE(drop_journal_entry_add(*journal, entry("i4", "t1", "full")).ok());
  EXPECT_EQ(snapshot()["batches"][2]["done"], UINT32_MAX);
}

// A file the store takes in for a drop is listed in the drop's batch until its entry is added,
// so the next start knows of a file stored ahead of an entry that a quit never let come.
TEST_F(DropJournalTest, FilesStoredAheadAreListedInTheirBatchUntilTheirEntryComes) {
  fresh();
  ASSERT_TRUE(drop_journal_batch_begin(*journal, batch("b1")).ok());
  ASSERT_TRUE(drop_journal_batch_stored(*journal, "b1", "a.png").ok());
  ASSERT_TRUE(drop_journal_batch_stored(*journal, "b1", "b.pdf").ok());
  EXPECT_EQ(Json::parse(saved())["batches"][0]["stored"], Json::parse(R"(["a.png","b.pdf"])"));
  fs->clear_calls();
  ASSERT_TRUE(drop_journal_batch_stored(*journal, "b1", "a.png").ok());  // listed already
  ASSERT_TRUE(drop_journal_batch_stored(*journal, "gone", "c.png").ok());  // no such batch
  EXPECT_EQ(fs->changing_calls(), 0);

  ASSERT_TRUE(drop_journal_entry_add(*journal, entry("i1"), "a.png").ok());
  EXPECT_EQ(batch_stored_names(*journal, "b1"), std::vector<std::string>{"b.pdf"});
  EXPECT_EQ(snapshot()["batches"][0]["done"], 1);
  // The next start reads the list back.
  fresh();
  EXPECT_EQ(batch_stored_names(*journal, "b1"), std::vector<std::string>{"b.pdf"});
  EXPECT_EQ(snapshot()["batches"][0]["stored"], Json::parse(R"(["b.pdf"])"));
  ASSERT_TRUE(drop_journal_batch_end(*journal, "b1").ok());
  EXPECT_TRUE(batch_stored_names(*journal, "b1").empty());
}

// Every batch and entry carries the run that added it, so start-up work can pass over live drops.
TEST_F(DropJournalTest, RecordsAddedWithoutARunGetThisRunsAndAGivenRunIsKept) {
  fs->add_file(file, R"({"format":1,"batches":[{"batchId":"old","trayId":"t","planned":1,"startedAt":5}],"entries":[]})");
  fresh().run_id = "run-2";
  ASSERT_TRUE(drop_journal_batch_begin(*journal, batch("b1")).ok());
  BatchRec given = batch("b2");
  given.run_id = "run-1";
  ASSERT_TRUE(drop_journal_batch_begin(*journal, given).ok());
  ASSERT_TRUE(drop_journal_entry_add(*journal, entry("i1")).ok());
  Json now = snapshot();
  EXPECT_FALSE(now["batches"][0].contains("runId"));  // a file from before runs were recorded
  EXPECT_EQ(now["batches"][1]["runId"], "run-2");
  EXPECT_EQ(now["batches"][2]["runId"], "run-1");
  EXPECT_EQ(now["entries"][0]["runId"], "run-2");
  // A start may remove the files an earlier run's batch stored ahead, never this run's.
  ASSERT_TRUE(drop_journal_batch_stored(*journal, "b1", "live.png").ok());
  ASSERT_TRUE(drop_journal_batch_stored(*journal, "b2", "left.png").ok());
  EXPECT_TRUE(batch_stored_names(*journal, "b1").empty());
  EXPECT_EQ(batch_stored_names(*journal, "b2"), std::vector<std::string>{"left.png"});
  fresh().run_id = "run-3";
  EXPECT_EQ(snapshot()["entries"][0]["runId"], "run-2");  // kept in the file
  EXPECT_EQ(batch_stored_names(*journal, "b1"), std::vector<std::string>{"live.png"});
}

// A backup import empties the journal and, when it fails, begins the batches it held again: one
// whose drop ended meanwhile must stay ended, or the next start counts its files as lost.
TEST_F(DropJournalTest, ABatchThisRunEndedIsNotBegunAgain) {
  fresh();
  ASSERT_TRUE(drop_journal_batch_begin(*journal, batch("b1")).ok());
  ASSERT_TRUE(drop_journal_batch_begin(*journal, batch("b2")).ok());
  ASSERT_TRUE(drop_journal_cancel_all(*journal).ok());
  ASSERT_TRUE(drop_journal_batch_end(*journal, "b1").ok());  // not open at the time
  fs->clear_calls();
  ASSERT_TRUE(drop_journal_batch_begin(*journal, batch("b1")).ok());
  EXPECT_EQ(fs->changing_calls(), 0);
  ASSERT_TRUE(drop_journal_batch_begin(*journal, batch("b2")).ok());
  Json now = snapshot();
  ASSERT_EQ(now["batches"].size(), 1u);
  EXPECT_EQ(now["batches"][0]["batchId"], "b2");
}

TEST_F(DropJournalTest, EndCancelAndCancelAllWriteOnlyWhenSomethingMatches) {
  fresh();
  ASSERT_TRUE(drop_journal_batch_begin(*journal, batch("b1")).ok());
  ASSERT_TRUE(drop_journal_batch_begin(*journal, batch("b2", "t2")).ok());
  for (const char* item : {"i1", "i2"}) ASSERT_TRUE(drop_journal_entry_add(*journal, entry(item, "t1")).ok());
  ASSERT_TRUE(drop_journal_entry_add(*journal, entry("i3", "t2")).ok());

  fs->clear_calls();
  EXPECT_TRUE(drop_journal_batch_end(*journal, "unknown").ok());
  EXPECT_EQ(drop_journal_cancel(*journal, {}, {}).value(), 0u);
  EXPECT_EQ(drop_journal_cancel(*journal, {"nope"}, {"t-none"}).value(), 0u);
  EXPECT_EQ(fs->changing_calls(), 0);

  EXPECT_EQ(drop_journal_cancel(*journal, {}, {"t1"}).value(), 2u);
  EXPECT_EQ(journal_item_ids(*journal), std::vector<std::string>{"i3"});
  EXPECT_EQ(snapshot()["batches"].size(), 2u);  // batches of t1 stay
  ASSERT_TRUE(drop_journal_batch_end(*journal, "b1").ok());
  EXPECT_EQ(snapshot()["batches"].size(), 1u);
  EXPECT_EQ(journal_item_ids(*journal), std::vector<std::string>{"i3"});  // entries outlive their batch

  ASSERT_TRUE(drop_journal_batch_begin(*journal, batch("b3")).ok());
  ASSERT_TRUE(drop_journal_entry_add(*journal, entry("i4")).ok());
  ASSERT_TRUE(drop_journal_entry_add(*journal, entry("i5")).ok());
  EXPECT_EQ(drop_journal_cancel_all(*journal).value(), 5u);  // two batches, three entries
  EXPECT_EQ(saved(), R"({"format":1,"batches":[],"entries":[]})");
  fs->clear_calls();
  EXPECT_EQ(drop_journal_cancel_all(*journal).value(), 0u);
  EXPECT_EQ(fs->changing_calls(), 0);
}

TEST_F(DropJournalTest, AFailedSaveKeepsMemoryAndTheFileAsTheyWere) {
  fresh();
  ASSERT_TRUE(drop_journal_entry_add(*journal, entry("i1")).ok());
  std::string before = saved();
  fs->fail(FileOp::CreateFile, EACCES, "drop-journal.json.tmp-");
  EXPECT_EQ(drop_journal_entry_add(*journal, entry("i2")).error(), "write:PermissionDenied");
  fs->fail(FileOp::Append, ENOSPC, "drop-journal.json.tmp-");
  EXPECT_EQ(drop_journal_cancel_all(*journal).error(), "write:StorageFull");
  EXPECT_EQ(journal_item_ids(*journal), std::vector<std::string>{"i1"});
  EXPECT_EQ(saved(), before);
}

// The journal never saves a file its next load would set aside: a change that would pass the
// length limit is refused with memory and the file as they were, and one that reaches it exactly is
// kept and read back at the next start. (A lowered limit keeps the test quick; loads and saves
// share it, and it is the 32 MiB one unless a test lowers it.)
TEST_F(DropJournalTest, AChangePastTheFileLimitIsRefusedAndOneAtItIsReadBack) {
  constexpr std::uint64_t kLimit = 64 * 1024;
  EXPECT_EQ(fresh().max_file_bytes, kMaxJournalFileBytes);
  journal->max_file_bytes = kLimit;
  ASSERT_TRUE(drop_journal_entry_add(*journal, entry("i1")).ok());
  auto filler = [](std::size_t length) {
    return EntryRec{"big", "t1", "b1", SortedJson(std::string(length, 'a')), nullptr, 2000};
  };
  JournalFile probe;
  probe.entries = {entry("i1"), filler(0)};
  const std::size_t room = kLimit - journal_file_text(probe).size();

  const struct {
    const char* name;
    std::size_t length;
    bool kept;
  } cases[] = {{"one byte past the limit", room + 1, false}, {"far past it", room + kLimit, false}, {"exactly at it", room, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string before = saved();
    auto added = drop_journal_entry_add(*journal, filler(c.length));
    if (!c.kept) {
      EXPECT_EQ(added.error(), "journal full");
      EXPECT_EQ(journal_item_ids(*journal), std::vector<std::string>{"i1"});
      EXPECT_EQ(saved(), before);
      continue;
    }
    ASSERT_TRUE(added.ok());
    EXPECT_EQ(saved().size(), kLimit);
  }
  fresh().max_file_bytes = kLimit;
  EXPECT_EQ(journal_item_ids(*journal), (std::vector<std::string>{"i1", "big"}));
  EXPECT_EQ(snapshot()["unreadable"], false);
  // A full journal still takes the changes that shrink it, and then new ones.
  EXPECT_EQ(drop_journal_entry_add(*journal, entry("i2")).error(), "journal full");
  EXPECT_EQ(drop_journal_cancel(*journal, {"big"}, {}).value(), 1u);
  EXPECT_TRUE(drop_journal_entry_add(*journal, entry("i2")).ok());
  // A file past the limit, valid as it is, is set aside unread at the next start.
  fs->add_file(file, saved() + std::string(kLimit, ' '));
  fresh().max_file_bytes = kLimit;
  EXPECT_EQ(snapshot()["unreadable"], true);
}

TEST(DropJournalWithoutPath, ChangesFailAndTheSnapshotIsEmpty) {
  MemoryFileSystem fs;
  DropJournal journal(std::nullopt, fs);
  EXPECT_EQ(drop_journal_batch_begin(journal, batch("b1")).error(), "journal path unavailable");
  EXPECT_EQ(drop_journal_entry_add(journal, entry("i1")).error(), "journal path unavailable");
  EXPECT_TRUE(drop_journal_batch_end(journal, "b1").ok());
  EXPECT_EQ(drop_journal_snapshot(journal), Json::parse(R"({"entries":[],"batches":[],"unreadable":false})"));
  EXPECT_FALSE(prune_entries_in_saved_trays(journal, R"("id":"i1")"));
  EXPECT_EQ(fs.changing_calls(), 0);
}

TEST_F(DropJournalTest, PruneRemovesEntriesWhoseItemTheSavedTraysHold) {
  fresh();
  for (const char* item : {"item-1", "item-2", "item-3"}) ASSERT_TRUE(drop_journal_entry_add(*journal, entry(item)).ok());
  fs->clear_calls();
  EXPECT_FALSE(prune_entries_in_saved_trays(*journal, R"([{"id": "item-1"},{"id":"item-20"},{"ID":"item-3"}])"));
  EXPECT_EQ(fs->changing_calls(), 0);
  EXPECT_TRUE(prune_entries_in_saved_trays(*journal, R"({"trays":[{"id":"t1","items":[{"id":"item-1"},{"id":"item-3"}]}]})"));
  EXPECT_EQ(journal_item_ids(*journal), std::vector<std::string>{"item-2"});
  fs->fail(FileOp::Rename, EIO, "drop-journal");
  EXPECT_FALSE(prune_entries_in_saved_trays(*journal, R"({"id":"item-2"})"));
  EXPECT_EQ(journal_item_ids(*journal), std::vector<std::string>{"item-2"});
}

// The saved text is read once for all entries; ids that are prefixes of others, ids at the text's
// end, and an id holding a quote are told apart as a search for each would.
TEST_F(DropJournalTest, PruneTellsApartIdsThatShareBeginnings) {
  fresh();
  for (const char* item : {"a", "ab", "abc", "q\"1", "end"}) ASSERT_TRUE(drop_journal_entry_add(*journal, entry(item)).ok());
  EXPECT_TRUE(prune_entries_in_saved_trays(*journal, R"([{"id":"ab"},{"id":"q"1"},{"id":"x","id":"abcd"},{"id":"end)"));
  EXPECT_EQ(journal_item_ids(*journal), (std::vector<std::string>{"a", "abc", "end"}));
  EXPECT_TRUE(prune_entries_in_saved_trays(*journal, R"({"id":"abc"}{"id":"end"})"));
  EXPECT_EQ(journal_item_ids(*journal), std::vector<std::string>{"a"});
}

TEST_F(DropJournalTest, APowerLossDuringASaveLeavesTheOldOrTheNewJournal) {
  const std::string old_text = R"({"format":1,"batches":[],"entries":[{"itemId":"i0","trayId":"t","batchId":"b","item":null,"trayMeta":null,"createdAt":1}]})";
  int steps = 0;
  {
    fs->add_file(file, old_text);
    fresh();
    fs->clear_calls();
    ASSERT_TRUE(drop_journal_entry_add(*journal, entry("i1")).ok());
    steps = fs->changing_calls();
  }
  for (int crash_at = 1; crash_at <= steps + 1; ++crash_at) {
    SCOPED_TRACE(crash_at);
    fs = std::make_unique<MemoryFileSystem>();
    fs->add_file(file, old_text);
    fresh();
    fs->crash_before(crash_at);
    (void)drop_journal_entry_add(*journal, entry("i1"));
    fs->restart();
    fresh();
    Json after = snapshot();
    EXPECT_EQ(after["unreadable"], false);
    auto ids = journal_item_ids(*journal);
    EXPECT_TRUE(ids == std::vector<std::string>{"i0"} || ids == (std::vector<std::string>{"i0", "i1"})) << after.dump();
  }
}

// A save waiting on slow storage holds up the next change, but nothing that only reads the
// journal: the snapshot, the ids, and a cancel or batch end with nothing to remove answer at once.
TEST_F(DropJournalTest, ReadingNeverWaitsForASave) {
  file_system::GatedFileSystem gated(*fs);
  DropJournal slow(file, gated);
  slow.now_ms = [] { return kNow; };
  ASSERT_TRUE(drop_journal_entry_add(slow, entry("i1")).ok());

  gated.shut();
  auto adding = std::async(std::launch::async, [&] { return drop_journal_entry_add(slow, entry("i2")); });
  gated.wait_until_held();
  auto reads = std::async(std::launch::async, [&] {
    EXPECT_EQ(drop_journal_snapshot(slow)["entries"].size(), 1u);
    EXPECT_EQ(journal_item_ids(slow), std::vector<std::string>{"i1"});
    EXPECT_EQ(drop_journal_cancel(slow, {"nothing"}, {}).value(), 0u);
    EXPECT_TRUE(drop_journal_batch_end(slow, "no-such-batch").ok());
    EXPECT_FALSE(prune_entries_in_saved_trays(slow, "[]"));
  });
  bool prompt = reads.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
  gated.open();
  EXPECT_TRUE(prompt) << "the reads waited for the save";
  reads.get();

  ASSERT_TRUE(adding.get().ok());
  EXPECT_EQ(journal_item_ids(slow), (std::vector<std::string>{"i1", "i2"}));
  EXPECT_NE(fs->file(file).value_or("").find("\"i2\""), std::string::npos);
}

// Pages as the shell knows them: one per load of a window's document.
struct Page {
  explicit Page(std::string label) : life(std::make_shared<shell::PageLife>()), from(sender_of(label, life)) {}
  void end() { life->end(); }
  std::shared_ptr<shell::PageLife> life;
  Sender from;
};

std::vector<std::string> ids_of(const Json& records, const char* key) {
  std::vector<std::string> ids;
  for (const auto& record : records) ids.push_back(record[key].get<std::string>());
  return ids;
}

// A drop is live while its page is; once the page has gone, the next page load claims its batch
// and entries, once, and they become that page's: settled by it, or dead work again if it goes too.
TEST_F(DropJournalTest, APageLoadClaimsEarlierRunsAndGonePagesWorkOnce) {
  fs->add_file(file, R"({"format":1,"batches":[{"batchId":"old","trayId":"t","planned":1,"startedAt":5,"runId":"run-1"}],"entries":[]})");
  fresh().run_id = "run-2";
  Page board("integrated-board"), panel("main");
  ASSERT_TRUE(drop_journal_batch_begin(*journal, batch("b1"), board.from).ok());
  ASSERT_TRUE(drop_journal_entry_add(*journal, entry("i1"), {}, board.from).ok());
  ASSERT_TRUE(drop_journal_batch_begin(*journal, batch("b2"), panel.from).ok());
  EXPECT_EQ(snapshot()["batches"][1]["pageId"], board.from.page_id);

  Page reloaded("main");  // a panel reload while the board's drop runs: only the earlier run's work
  Json claimed = drop_journal_claim(*journal, reloaded.from).value();
  EXPECT_EQ(ids_of(claimed["batches"], "batchId"), std::vector<std::string>{"old"});
  EXPECT_TRUE(claimed["entries"].empty());

  board.end();  // its web process ended
  panel.end();
  Page again("main"), board_again("integrated-board");
  claimed = drop_journal_claim(*journal, again.from).value();
  EXPECT_EQ(ids_of(claimed["batches"], "batchId"), (std::vector<std::string>{"b1", "b2"}));
  EXPECT_EQ(ids_of(claimed["entries"], "itemId"), std::vector<std::string>{"i1"});
  EXPECT_EQ(claimed["entries"][0]["runId"], "run-2");
  EXPECT_EQ(claimed["entries"][0]["pageId"], again.from.page_id);
  EXPECT_TRUE(drop_journal_claim(*journal, board_again.from).value()["batches"].empty());
  // Its claimer went before settling them: dead work again.
  again.end();
  claimed = drop_journal_claim(*journal, board_again.from).value();
  EXPECT_EQ(ids_of(claimed["batches"], "batchId"), (std::vector<std::string>{"b1", "b2"}));
  // Claims are saved: a claimed record is named by its claimer in the file too.
  EXPECT_NE(saved().find(board_again.from.page_id), std::string::npos);
}

TEST_F(DropJournalTest, TwoPagesClaimingAtOnceNeverBothGetARecord) {
  fresh().run_id = "run-2";
  Page dead("main");
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(drop_journal_batch_begin(*journal, batch("b" + std::to_string(i)), dead.from).ok());
    ASSERT_TRUE(drop_journal_entry_add(*journal, entry("i" + std::to_string(i), "t1", "b" + std::to_string(i)), {}, dead.from).ok());
  }
  dead.end();
  Page one("main"), two("integrated-board");
  auto first = std::async(std::launch::async, [&] { return drop_journal_claim(*journal, one.from).value(); });
  auto second = std::async(std::launch::async, [&] { return drop_journal_claim(*journal, two.from).value(); });
  Json a = first.get(), b = second.get();
  EXPECT_EQ(a["batches"].size() + b["batches"].size(), 20u);
  EXPECT_EQ(a["entries"].size() + b["entries"].size(), 20u);
  EXPECT_TRUE(a["batches"].empty() || b["batches"].empty());
}

// Work a page sends after it has gone is refused: its batch may have been claimed and ended, and
// what it adds would be held by nothing; an entry it cancels is one the next page load settles.
TEST_F(DropJournalTest, AGonePageCannotAddToTheJournal) {
  fresh().run_id = "run-2";
  Page page("main");
  ASSERT_TRUE(drop_journal_batch_begin(*journal, batch("b1"), page.from).ok());
  ASSERT_TRUE(drop_journal_batch_stored(*journal, "b1", "a.png", page.from).ok());
  ASSERT_TRUE(drop_journal_entry_add(*journal, entry("i0"), {}, page.from).ok());
  page.end();
  EXPECT_EQ(drop_journal_cancel(*journal, {"i0"}, {}, page.from).error(), kPageGone);
  EXPECT_EQ(drop_journal_entry_add(*journal, entry("i1"), "a.png", page.from).error(), kPageGone);
  EXPECT_EQ(drop_journal_batch_stored(*journal, "b1", "b.png", page.from).error(), kPageGone);
  EXPECT_EQ(drop_journal_batch_stored(*journal, "gone", "c.png", page.from).error(), kPageGone);
  EXPECT_EQ(drop_journal_batch_begin(*journal, batch("b2"), page.from).error(), kPageGone);
  EXPECT_EQ(drop_journal_batch_end(*journal, "b1", page.from).error(), kPageGone);
  EXPECT_EQ(drop_journal_notice_add(*journal, kNoticeFailed, 1, page.from).error(), kPageGone);
  Json now = snapshot();
  ASSERT_EQ(now["entries"].size(), 1u);
  EXPECT_EQ(now["entries"][0]["itemId"], "i0");
  ASSERT_EQ(now["batches"].size(), 1u);
  EXPECT_EQ(now["batches"][0]["stored"], Json::parse(R"(["a.png"])"));
  EXPECT_TRUE(drop_journal_notices(*journal).empty());
  // The next page load still finds the batch to settle, whatever the gone page's late end said.
  Page next("main");
  EXPECT_EQ(ids_of(drop_journal_claim(*journal, next.from).value()["batches"], "batchId"), std::vector<std::string>{"b1"});
}

// A settle's end of a dead batch keeps, in the same change, the count of the files never added,
// in the file, until a page says it has shown it: a page that goes between the end and the telling
// leaves it to the next one, and it is told once.
TEST_F(DropJournalTest, ASettledBatchKeepsTheCountOfItsFilesNeverAddedUntilItIsTold) {
  fresh().run_id = "run-2";
  Page board("integrated-board");
  ASSERT_TRUE(drop_journal_batch_begin(*journal, batch("b1", "t1", 20), board.from).ok());
  ASSERT_TRUE(drop_journal_batch_begin(*journal, batch("b2", "t1", 3, 3), board.from).ok());
  ASSERT_TRUE(drop_journal_entry_add(*journal, entry("i1"), {}, board.from).ok());
  ASSERT_TRUE(drop_journal_entry_add(*journal, entry("i2"), {}, board.from).ok());
  // A live drop's own end tells nothing: its page says what it did.
  ASSERT_TRUE(drop_journal_batch_end(*journal, "b2", board.from).ok());
  board.end();
  Page panel("main");
  ASSERT_EQ(drop_journal_claim(*journal, panel.from).value()["batches"].size(), 1u);
  ASSERT_TRUE(drop_journal_batch_end(*journal, "b1", panel.from, true).ok());
  ASSERT_TRUE(drop_journal_batch_end(*journal, "b1", panel.from, true).ok());  // ended already: nothing more
  const std::vector<NoticeRec> told = {{"nrun-2-1", "interrupted", 18}};
  EXPECT_EQ(drop_journal_notices(*journal), told);
  // New keys last, only when there are notices: an older program reads the rest as before.
  const std::string text = saved();
  EXPECT_TRUE(text.ends_with(R"(],"notices":[{"noticeId":"nrun-2-1","kind":"interrupted","count":18}]})")) << text;
  EXPECT_TRUE(Json::parse(text)["batches"].empty());

  // The panel's page went before its toast was shown: the next run still has it.
  panel.end();
  fresh().run_id = "run-3";
  EXPECT_EQ(drop_journal_notices(*journal), told);
  Page shown("main"), gone("main");
  gone.end();
  EXPECT_EQ(drop_journal_told(*journal, {"nrun-2-1"}, gone.from).error(), kPageGone);
  EXPECT_EQ(drop_journal_told(*journal, {"nrun-2-1", "other"}, shown.from).value(), 1u);
  EXPECT_EQ(drop_journal_told(*journal, {"nrun-2-1"}, shown.from).value(), 0u);
  EXPECT_TRUE(drop_journal_notices(*journal).empty());
  EXPECT_EQ(Json::parse(saved()).contains("notices"), false);
  // A failed put-back's count; a kind the panel cannot tell is refused.
  ASSERT_TRUE(drop_journal_notice_add(*journal, kNoticeFailed, 2, shown.from).ok());
  ASSERT_TRUE(drop_journal_notice_add(*journal, kNoticeFailed, 0, shown.from).ok());
  EXPECT_EQ(drop_journal_notice_add(*journal, "other", 1, shown.from).error(), "unknown notice kind");
  EXPECT_EQ(drop_journal_notices(*journal), (std::vector<NoticeRec>{{"nrun-3-1", "failed", 2}}));
}

// A page reloaded while one of its stores had listed a file but not yet named it: the new page
// claims the batch at once, but its look at the files to remove waits for that naming, since a
// file removed before it has its name would take it afterwards held by nothing.
TEST_F(DropJournalTest, TheFilesToRemoveAreLookedAtOnlyOnceEveryListedFileHasItsName) {
  fresh().run_id = "run-2";
  Page panel("main");
  ASSERT_TRUE(drop_journal_batch_begin(*journal, batch("b1"), panel.from).ok());
  auto storing = drop_journal_batch_stored(*journal, "b1", "a.png", panel.from);
  ASSERT_TRUE(storing.ok());
  panel.end();
  Page reloaded("main");
  ASSERT_EQ(drop_journal_claim(*journal, reloaded.from).value()["batches"][0]["stored"], Json::parse(R"(["a.png"])"));
  std::atomic<bool> named = false;
  auto removal = std::async(std::launch::async, [&] {
    auto names = batch_stored_names(*journal, "b1", reloaded.from);
    return std::make_pair(names, named.load());
  });
  // Time for a look that did not wait to come first; one that waits holds either way.
  removal.wait_for(std::chrono::milliseconds(300));
  named = true;
  { StoreHold done = std::move(storing).value(); }
  auto [names, after_naming] = removal.get();
  EXPECT_EQ(names, std::vector<std::string>{"a.png"});
  EXPECT_TRUE(after_naming);
  // A gone page's later store is refused and holds nothing back.
  EXPECT_EQ(drop_journal_batch_stored(*journal, "b1", "b.png", panel.from).error(), kPageGone);
  EXPECT_EQ(batch_stored_names(*journal, "b1", reloaded.from), std::vector<std::string>{"a.png"});
}

// Files stored ahead go only when their batch is dead work or the asker's own, and never one that
// another batch lists or an entry's item holds: stored files are named by their content.
TEST_F(DropJournalTest, StoredAheadFilesGoOnlyForDeadWorkAndWhenNothingElseHoldsThem) {
  fresh().run_id = "run-2";
  Page dead("main"), live("integrated-board");
  ASSERT_TRUE(drop_journal_batch_begin(*journal, batch("b1"), dead.from).ok());
  for (const char* name : {"a.png", "b.png", "c.png"}) ASSERT_TRUE(drop_journal_batch_stored(*journal, "b1", name, dead.from).ok());
  ASSERT_TRUE(drop_journal_batch_begin(*journal, batch("b2"), live.from).ok());
  ASSERT_TRUE(drop_journal_batch_stored(*journal, "b2", "b.png", live.from).ok());
  EntryRec holding = entry("i9", "t1", "b2");
  holding.item = SortedJson{{"content", "omasset:c.png"}, {"id", "i9"}};
  ASSERT_TRUE(drop_journal_entry_add(*journal, holding, {}, live.from).ok());
  Page other("main");
  EXPECT_TRUE(batch_stored_names(*journal, "b1", other.from).empty());  // its page is still there
  EXPECT_TRUE(batch_stored_names(*journal, "b2", other.from).empty());
  ASSERT_TRUE(drop_journal_batch_stored(*journal, "b2", "d.png", live.from).ok());
  EXPECT_EQ(batch_stored_names(*journal, "b2", live.from), std::vector<std::string>{"d.png"});  // its own; b1 lists b.png
  dead.end();
  EXPECT_EQ(batch_stored_names(*journal, "b1", other.from), std::vector<std::string>{"a.png"});
  ASSERT_TRUE(drop_journal_claim(*journal, other.from).ok());
  EXPECT_EQ(batch_stored_names(*journal, "b1", other.from), std::vector<std::string>{"a.png"});
  EXPECT_TRUE(batch_stored_names(*journal, "b1", live.from).empty());  // now the claimer's live work
}

// An import empties the journal only when no live page's drop runs, and then holds new drops off,
// its own page's too, until it lets go or its page has gone; a put-back of its own still begins.
TEST_F(DropJournalTest, AnImportNeverEmptiesTheJournalUnderARunningDrop) {
  fresh().run_id = "run-2";
  Page board("integrated-board"), panel("main"), crashed("main");
  ASSERT_TRUE(drop_journal_batch_begin(*journal, batch("dead"), crashed.from).ok());
  crashed.end();
  ASSERT_TRUE(drop_journal_batch_begin(*journal, batch("b1"), panel.from).ok());
  EXPECT_EQ(drop_journal_cancel_all(*journal, board.from).error(), kDropsRunning);
  EXPECT_EQ(snapshot()["batches"].size(), 2u);
  EXPECT_FALSE(drop_journal_import_holds(*journal));
  ASSERT_TRUE(drop_journal_batch_end(*journal, "b1").ok());
  EXPECT_EQ(drop_journal_cancel_all(*journal, board.from).value(), 1u);  // the dead page's batch holds nothing back
  EXPECT_TRUE(drop_journal_import_holds(*journal));
  EXPECT_EQ(drop_journal_batch_begin(*journal, batch("b3"), panel.from).error(), kImportRunning);
  EXPECT_TRUE(snapshot()["batches"].empty());
  EXPECT_EQ(drop_journal_batch_begin(*journal, batch("b4"), board.from).error(), kImportRunning);
  BatchRec held = batch("b4");
  held.run_id = "run-2";  // as the snapshot gave it
  ASSERT_TRUE(drop_journal_batch_begin(*journal, held, board.from).ok());
  EXPECT_EQ(drop_journal_batch_begin(*journal, held, panel.from).error(), kImportRunning);
  drop_journal_release(*journal, panel.from);  // not the holder's
  EXPECT_TRUE(drop_journal_import_holds(*journal));
  EXPECT_EQ(drop_journal_batch_begin(*journal, batch("b5"), panel.from).error(), kImportRunning);
  drop_journal_release(*journal, board.from);
  EXPECT_FALSE(drop_journal_import_holds(*journal));
  EXPECT_TRUE(drop_journal_batch_begin(*journal, batch("b5"), panel.from).ok());
  // An import whose page goes (it reloads once the data is replaced) holds nothing off.
  ASSERT_TRUE(drop_journal_batch_end(*journal, "b4").ok());
  ASSERT_TRUE(drop_journal_batch_end(*journal, "b5").ok());
  ASSERT_TRUE(drop_journal_cancel_all(*journal, board.from).ok());
  EXPECT_TRUE(drop_journal_import_holds(*journal));
  board.end();
  EXPECT_FALSE(drop_journal_import_holds(*journal));
  EXPECT_TRUE(drop_journal_batch_begin(*journal, batch("b6"), panel.from).ok());
}

// A put-back by the import's page keeps dead work dead, and makes a live page's record its own.
TEST_F(DropJournalTest, APutBackKeepsTheGonePageOfARecord) {
  fresh().run_id = "run-2";
  Page crashed("main"), board("integrated-board");
  ASSERT_TRUE(drop_journal_entry_add(*journal, entry("i1"), {}, crashed.from).ok());
  Json held = snapshot();
  crashed.end();
  ASSERT_TRUE(drop_journal_cancel_all(*journal, board.from).ok());
  ASSERT_TRUE(drop_journal_entry_add(*journal, read_entry_rec(held["entries"][0]).value(), {}, board.from).ok());
  EntryRec forged = entry("i2");
  forged.page_id = "main:999999";  // a page this run never saw
  ASSERT_TRUE(drop_journal_entry_add(*journal, forged, {}, board.from).ok());
  Json now = snapshot();
  EXPECT_EQ(now["entries"][0]["pageId"], crashed.from.page_id);
  EXPECT_EQ(now["entries"][1]["pageId"], board.from.page_id);
  Page next("main");
  EXPECT_EQ(ids_of(drop_journal_claim(*journal, next.from).value()["entries"], "itemId"), std::vector<std::string>{"i1"});
}

}  // namespace
}  // namespace drop_journal
