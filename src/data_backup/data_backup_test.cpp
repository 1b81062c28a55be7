// Proves the four snapshot store commands over the in-memory file system: the stale, same and
// ok decisions and their revision cache, hourly and daily generations, status choosing the best
// readable source, read's name checks, preserve with its migration reuse, the exact error
// texts, that refused requests touch no file, that a failed write keeps the previous current
// file, and that a power loss at any point of a write still leaves a good envelope to restore.

#include "data_backup/data_backup.h"

#include <cerrno>
#include <chrono>
#include <future>

#include <gtest/gtest.h>

#include "file_system/gated_file_system.h"
#include "file_system/memory_file_system.h"
#include "data_backup/snapshot_files.h"

namespace data_backup {
namespace {

// Each test builds on one in-memory file system, a clock the test moves by hand and a list of the
// text passed to the trays hook, all held by the fixture. Commands go either to the fixture's
// store or to fresh DataBackup objects over the same file system, which stand for a restarted
// process: they see the files but start with an empty revision cache and an unswept folder. use()
// ties each store's clock and hook to the fixture, and the helpers read the current file's
// envelope back to check what a command left behind.
const std::filesystem::path backup = "/home/u/.local/share/com.ombrelute.app/data-backup";
constexpr std::uint64_t ten_fifteen = 1709633730250;  // 2024-03-05 10:15:30.250 UTC
constexpr std::uint64_t one_hour = 3'600'000;

class DataBackupTest : public ::testing::Test {
 protected:
  DataBackupTest() { use(store); }

  // Points a store's clock at clock_ms and its trays hook at `pruned`. Every fresh store needs
  // this call, or it would run on the system clock and leave the hook empty.
  void use(DataBackup& state) {
    state.now_ms = [this] { return clock_ms; };
    state.after_trays_saved = [this](std::string_view text) { pruned.emplace_back(text); };
  }

  // Wraps data_backup_write for requests expected to succeed. On an error it records a failure and
  // answers a default WriteResult, so a later check on `reason` fails too instead of reading an
  // absent value.
  WriteResult write(std::string_view domain, std::uint64_t rev, std::string_view data) {
    auto result = data_backup_write(store, domain, rev, data);
    EXPECT_TRUE(result.ok()) << result.error();
    return result.ok() ? result.value() : WriteResult{};
  }

  // Plants a valid current file directly, bypassing the store, with saved-at 1 and an older
  // program version, so the store's revision cache knows nothing of it.
  void put_current(std::string_view domain, std::uint64_t rev, std::string_view data) {
    fs.add_file(current_file_path(backup, domain), encode_envelope(domain, rev, data, 1, "1.4.0").text);
  }

  // Reads back the data of the domain's current file. It throws if the file is missing or damaged,
  // so call it only where a good envelope is expected.
  std::string current_data(std::string_view domain) {
    return read_envelope(fs, current_file_path(backup, domain)).value().data;
  }

  file_system::MemoryFileSystem fs;
  std::uint64_t clock_ms = ten_fifteen;
  std::vector<std::string> pruned;
  // Declared after `fs`, so the file system it refers to is already constructed.
  DataBackup store{backup, "1.4.5", fs};
};

TEST_F(DataBackupTest, FirstWriteWritesCurrentHourlyAndDaily) {
  EXPECT_EQ(to_json(write("todos", 3, "{\"x\":1}")).dump(), R"({"written":true,"reason":"ok","currentRev":3})");
  // Generation names end in the text form of the data's 64-bit hash, computed the same way here as
  // in the store.
  std::string hash = fnv64_text(fnv1a64("{\"x\":1}"));
  auto envelope = read_envelope(fs, backup / "current" / "todos.json");
  ASSERT_TRUE(envelope.ok());
  EXPECT_EQ(envelope.value().rev, 3u);
  EXPECT_EQ(envelope.value().saved_at_ms, ten_fifteen);
  EXPECT_EQ(envelope.value().app_version, "1.4.5");
  EXPECT_EQ(fs.names(backup / "hourly"), std::vector<std::string>{"todos-2024030510-" + hash + ".json"});
  EXPECT_EQ(fs.names(backup / "daily"), std::vector<std::string>{"todos-20240305-" + hash + ".json"});
  // The hourly generation is a byte-for-byte copy of the current file's envelope, not a
  // re-encoding.
  EXPECT_EQ(fs.file(backup / "hourly" / ("todos-2024030510-" + hash + ".json")),
            fs.file(backup / "current" / "todos.json"));
}

TEST_F(DataBackupTest, DecisionsAgainstAStoredRevision) {
  struct Case {
    std::uint64_t rev;
    std::string data;
    std::string json;
    std::string current_after;
  };
  const Case cases[] = {
      {6, "seven", R"({"written":false,"reason":"stale","currentRev":7})", "seven"},
      {7, "seven", R"({"written":false,"reason":"same","currentRev":7})", "seven"},
      {7, "other", R"({"written":true,"reason":"ok","currentRev":7})", "other"},
      {8, "seven", R"({"written":true,"reason":"ok","currentRev":8})", "seven"},
  };
  // Each case resets the current file to rev 7 and uses a new store, so no case sees a cache entry
  // left by the case before it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    // A fresh process over a current file of rev 7: the cache fills from the file.
    put_current("todos", 7, "seven");
    DataBackup fresh{backup, "1.4.5", fs};
    use(fresh);
    // At equal revision 7, different data is written (ok) and identical data is answered "same";
    // only a lower revision is stale.
    auto result = data_backup_write(fresh, "todos", c.rev, c.data);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(to_json(result.value()).dump(), c.json);
    EXPECT_EQ(current_data("todos"), c.current_after);
  }
}

TEST_F(DataBackupTest, CacheFollowsAcceptedWritesAndIgnoresOtherDomains) {
  write("todos", 5, "a");
  EXPECT_EQ(write("todos", 4, "b").reason, "stale");
  EXPECT_EQ(write("todos", 5, "a").reason, "same");
  EXPECT_EQ(write("widgets", 1, "a").reason, "ok");
  EXPECT_EQ(write("todos", 5, "c").reason, "ok");
  EXPECT_EQ(write("todos", 5, "c").reason, "same");
}

TEST_F(DataBackupTest, MissingOrDamagedCurrentFileIsAlwaysOverwritten) {
  fs.add_file(current_file_path(backup, "widgets"), "{\"format\":1,");
  // Revision 0 is accepted both over a current file that fails to parse (widgets) and where no
  // current file exists yet (trays).
  EXPECT_EQ(write("widgets", 0, "w").reason, "ok");
  EXPECT_EQ(write("trays", 0, "t").reason, "ok");
  EXPECT_EQ(current_data("widgets"), "w");
}

TEST_F(DataBackupTest, GenerationsFollowTheUtcHourAndDay) {
  write("todos", 1, "first");
  clock_ms += 60'000;
  write("todos", 2, "second");  // same hour: the first write's hourly file stays
  EXPECT_EQ(fs.names(backup / "hourly").size(), 1u);
  EXPECT_EQ(list_generations(fs, backup / "hourly", "todos").back().hash_text, fnv64_text(fnv1a64("first")));
  EXPECT_EQ(current_data("todos"), "second");

  clock_ms += one_hour;
  write("todos", 3, "second");  // next hour: the newest hourly file holds "first"
  EXPECT_EQ(fs.names(backup / "hourly").size(), 2u);
  clock_ms += one_hour;
  write("todos", 4, "second");  // same data as the newest: no new file
  EXPECT_EQ(fs.names(backup / "hourly").size(), 2u);
  EXPECT_EQ(fs.names(backup / "daily").size(), 1u);

  // Writes start 13:16:30 UTC on the first day, one hour apart and each with new data, so the last
  // lands on the second day after it. That gives three UTC days, hence three daily generations,
  // while the hourly tier is held to 24.
  for (int hour = 0; hour < 40; ++hour) {
    clock_ms += one_hour;
    write("todos", 10 + hour, "text " + std::to_string(hour));
  }
  EXPECT_EQ(list_generations(fs, backup / "hourly", "todos").size(), 24u);
  EXPECT_EQ(list_generations(fs, backup / "daily", "todos").size(), 3u);
}

TEST_F(DataBackupTest, FailedHourlyGenerationIsANoteNotAnError) {
  // Only file creation under the hourly folder fails, so the current file and the daily generation
  // are still written.
  fs.fail(file_system::FileOp::CreateFile, ENOSPC, "/hourly/");
  EXPECT_EQ(write("todos", 1, "a").reason, "ok");
  EXPECT_TRUE(fs.names(backup / "hourly").empty());
  EXPECT_EQ(fs.names(backup / "daily").size(), 1u);
  auto status = data_backup_status(store);
  ASSERT_TRUE(status.ok());
  EXPECT_EQ(status.value().notes,
            std::vector<std::string>{"generation-fail tier=hourly domain=todos err=no storage space"});
  // Notes are handed out once: the first status took them, so the second finds none.
  EXPECT_TRUE(data_backup_status(store).value().notes.empty());
}

TEST_F(DataBackupTest, TraysSaveRunsTheJournalPruneForOkAndSameOnly) {
  write("trays", 2, "[{\"id\":\"item-1\"}]");
  write("trays", 2, "[{\"id\":\"item-1\"}]");
  write("trays", 1, "[]");
  write("todos", 1, "{}");
  // With every append failing the trays write answers an error, and the hook runs only for ok and
  // same answers.
  fs.fail(file_system::FileOp::Append, EACCES);
  EXPECT_FALSE(data_backup_write(store, "trays", 3, "[]").ok());
  // Only the first two writes (ok, then same) reached the hook, each with the text that was sent.
  EXPECT_EQ(pruned, (std::vector<std::string>{"[{\"id\":\"item-1\"}]", "[{\"id\":\"item-1\"}]"}));
}

TEST_F(DataBackupTest, FailedCurrentWriteAnswersTheKindAndKeepsThePreviousFile) {
  write("todos", 1, "good");
  struct Case {
    file_system::FileOp op;
    int code;
    std::string error;
  };
  const Case cases[] = {
      {file_system::FileOp::CreateFile, EACCES, "write:permission denied"},
      {file_system::FileOp::Append, ENOSPC, "write:no storage space"},
      {file_system::FileOp::Sync, EDQUOT, "write:quota exceeded"},
      {file_system::FileOp::Close, EIO, "write:uncategorized error"},
      {file_system::FileOp::Rename, EROFS, "write:read-only filesystem or storage medium"},
  };
  // Each case uses two fresh revisions: the first rewrites "good" so every case starts from a
  // valid file, and the second carries "lost" and must fail.
  std::uint64_t rev = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    write("todos", ++rev, "good");
    // The failure is limited to paths under the current folder, so the step that fails is the
    // current file's own write. The check on the folder's names shows no temporary is left behind.
    fs.fail(c.op, c.code, "/current/");
    auto result = data_backup_write(store, "todos", ++rev, "lost");
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), c.error);
    EXPECT_EQ(current_data("todos"), "good");
    EXPECT_EQ(fs.names(backup / "current"), std::vector<std::string>{"todos.json"});
    // The cache was not moved: the same request is written when the disk recovers.
    EXPECT_EQ(write("todos", rev, "lost").reason, "ok");
  }
}

// A power loss before any changing call of a write, followed by a restart, leaves every domain
// restorable: status finds a good envelope and read gives either the old or the new text.
TEST_F(DataBackupTest, CrashAtEveryStepOfAWriteStillRestoresAGoodEnvelope) {
  write("todos", 1, "old");
  ASSERT_TRUE(data_backup_status(store).ok());
  clock_ms += 24 * one_hour;  // so the write also makes new hourly and daily generations
  // Clears the call log so changing_calls() counts only the changing calls of the one write below.
  fs.clear_calls();
  write("todos", 2, "new");
  const int steps = fs.changing_calls();
  ASSERT_EQ(steps, 18);  // six steps of the atomic write for each of current, hourly and daily

  // crash_at runs one past the step count, so the last round lets all 18 calls through and checks
  // a write that completed.
  for (int crash_at = 1; crash_at <= steps + 1; ++crash_at) {
    SCOPED_TRACE(crash_at);
    // Restores the old current file before each round so every crash starts from the same valid
    // rev 1 envelope.
    fs.add_file(current_file_path(backup, "todos"), encode_envelope("todos", 1, "old", 5, "1.4.5").text);
    DataBackup before{backup, "1.4.5", fs};
    use(before);
    fs.crash_before(crash_at);
    // Moves the clock a new hour each round, so every write makes a fresh hourly file and the
    // hourly steps are part of what can crash.
    clock_ms += one_hour;
    (void)data_backup_write(before, "todos", 2 + crash_at, "new " + std::to_string(crash_at));
    fs.restart();

    // A new store after the restart runs the first-command sweep, which must promote or remove
    // every temporary the crash left.
    DataBackup after{backup, "1.4.5", fs};
    use(after);
    auto status = data_backup_status(after);
    ASSERT_TRUE(status.ok());
    ASSERT_EQ(status.value().domains.size(), 1u);
    const DomainSnapshot& chosen = status.value().domains[0];
    // After any crash point the current file stays the chosen source, so the old file is never
    // left half replaced.
    EXPECT_EQ(chosen.source, "current");
    auto data = data_backup_read(after, "todos", chosen.source, chosen.file_name);
    ASSERT_TRUE(data.ok()) << data.error();
    EXPECT_TRUE(data.value() == "old" || data.value() == "new " + std::to_string(crash_at)) << data.value();
    for (const char* tier : {"current", "hourly", "daily"})
      for (const std::string& name : fs.names(backup / tier))
        EXPECT_EQ(name.find(".tmp-"), std::string::npos) << "the sweep leaves " << name;
  }
}

TEST_F(DataBackupTest, StatusChoosesTheBestReadableSource) {
  auto put = [&](std::string tier, std::string name, std::uint64_t rev, std::uint64_t saved_at, std::string data) {
    fs.add_file(backup / tier / name, encode_envelope("todos", rev, data, saved_at, "1.4.5").text);
  };
  // Damaged current file; hourly rev 5 and daily rev 5 saved later: the daily one wins.
  fs.add_file(current_file_path(backup, "todos"), "{\"format\":1,");
  // Generation names carry a hash that the status choice does not check: short made-up hashes are
  // enough here.
  put("hourly", "todos-2024030509-aa.json", 5, 100, "h");
  put("daily", "todos-20240305-bb.json", 5, 200, "d");
  // A damaged hourly file of a later hour is skipped with a note rather than failing the status.
  fs.add_file(backup / "hourly" / "todos-2024030510-cc.json", "damaged");
  // widgets: a valid current file wins without looking further.
  put_current("widgets", 9, "w");
  fs.add_file(backup / "hourly" / "widgets-2024030510-dd.json", "damaged");

  auto status = data_backup_status(store);
  ASSERT_TRUE(status.ok());
  EXPECT_EQ(to_json(status.value()).dump(),
            R"({"domains":[{"domain":"todos","source":"daily","fileName":"todos-20240305-bb.json","rev":5,)"
            R"("savedAtMs":200,"len":1},{"domain":"widgets","source":"current","fileName":"widgets.json","rev":9,)"
            R"("savedAtMs":1,"len":1}],"notes":["current-invalid domain=todos err=parse",)"
            R"("generation-invalid tier=hourly domain=todos"]})");

  // On a full tie the hourly file stays.
  put("daily", "todos-20240305-bb.json", 5, 100, "d");
  EXPECT_EQ(data_backup_status(store).value().domains[0].source, "hourly");
  // A higher rev wins over a later time.
  put("daily", "todos-20240305-bb.json", 4, 900, "d");
  EXPECT_EQ(data_backup_status(store).value().domains[0].file_name, "todos-2024030509-aa.json");
}

TEST_F(DataBackupTest, StatusOfAnEmptyStoreAndItsSweep) {
  EXPECT_EQ(to_json(data_backup_status(store).value()).dump(), R"({"domains":[],"notes":[]})");

  // A fresh store, because the fixture's store already swept the folder during the status above.
  DataBackup fresh{backup, "1.4.5", fs};
  use(fresh);
  fs.add_file(backup / "current" / "todos.json.tmp-9-9", encode_envelope("todos", 8, "eight", 1, "1.4.5").text);
  fs.add_file(backup / "daily" / "todos-20240305-aa.json.tmp-9-9", "x");
  auto status = data_backup_status(fresh);
  ASSERT_TRUE(status.ok());
  EXPECT_EQ(status.value().notes,
            (std::vector<std::string>{"tmp-promoted file=todos.json rev=8", "tmp-removed dir=daily"}));
  EXPECT_EQ(status.value().domains.at(0).rev, 8u);
  // The sweep runs once per process.
  fs.add_file(backup / "daily" / "todos-20240306-aa.json.tmp-9-9", "x");
  EXPECT_TRUE(data_backup_status(fresh).value().notes.empty());
  // The new daily temporary is still there, since the sweep did not run again.
  EXPECT_EQ(fs.names(backup / "daily").size(), 1u);
}

TEST_F(DataBackupTest, ReadAnswersTheDataOrItsError) {
  write("todos", 4, "todo text");
  std::string hourly_name = fs.names(backup / "hourly").at(0);
  fs.add_file(backup / "preserved" / "todos-20240305101530-x.json", encode_envelope("widgets", 1, "w", 1, "1.4.5").text);
  // Valid JSON but not an envelope answers "parse", unlike a missing file, which answers the file
  // system's error.
  fs.add_file(backup / "daily" / "todos-20240305-0000000000000000.json", "{}");
  struct Case {
    std::string domain, source, file_name, answer;
  };
  const Case cases[] = {
      {"todos", "current", "todos.json", "todo text"},
      {"todos", "hourly", hourly_name, "todo text"},
      {"todos", "preserved", "todos-20240305101530-x.json", "domain mismatch"},
      {"todos", "daily", "todos-20240305-0000000000000000.json", "parse"},
      {"todos", "daily", "todos-20240305-1111111111111111.json", "read:entity not found"},
  };
  for (const Case& c : cases) {
    auto result = data_backup_read(store, c.domain, c.source, c.file_name);
    EXPECT_EQ(result.ok() ? result.value() : result.error(), c.answer) << c.file_name;
  }
}

TEST_F(DataBackupTest, PreserveCopiesRawTextOrTheCurrentFile) {
  clock_ms = ten_fifteen;
  auto raw = data_backup_preserve(store, "todos", "Pre Import", std::string_view("raw text"));
  ASSERT_TRUE(raw.ok()) << raw.error();
  // The name is the domain, the seconds stamp from clock_ms and the reason made lower case with
  // the space turned into a hyphen.
  EXPECT_EQ(raw.value(), "todos-20240305101530-pre-import.json");
  auto raw_envelope = read_envelope(fs, backup / "preserved" / raw.value());
  EXPECT_EQ(raw_envelope.value().rev, 0u);
  EXPECT_EQ(raw_envelope.value().data, "raw text");

  put_current("widgets", 12, "current widgets");
  clock_ms += 1000;
  auto copy = data_backup_preserve(store, "widgets", "", std::nullopt);
  ASSERT_TRUE(copy.ok()) << copy.error();
  // An empty reason gives "manual", and the stamp is one second later than the copy above.
  EXPECT_EQ(copy.value(), "widgets-20240305101531-manual.json");
  EXPECT_EQ(fs.file(backup / "preserved" / copy.value()), fs.file(current_file_path(backup, "widgets")));

  fs.clear_calls();
  EXPECT_EQ(data_backup_preserve(store, "trays", "x", std::nullopt).error(), "read:entity not found");
  // Preserving from a missing current file may only read: no temporary or preserved file was
  // created.
  for (const std::string& call : fs.calls()) EXPECT_EQ(call.rfind("read_file", 0), 0u) << call;
  // A failing rename under the preserved folder answers the write error kind, as for the current
  // file.
  fs.fail(file_system::FileOp::Rename, ENOSPC, "/preserved/");
  EXPECT_EQ(data_backup_preserve(store, "trays", "x", std::string_view("t")).error(), "write:no storage space");
}

TEST_F(DataBackupTest, PreserveReusesAMigrationCopyAndPrunesToTwenty) {
  auto first = data_backup_preserve(store, "widgets", "pre-migration-2s-0a1b2c3d", std::string_view("one"));
  clock_ms += 5000;
  auto second = data_backup_preserve(store, "widgets", "pre-migration-2s-0a1b2c3d", std::string_view("two"));
  ASSERT_TRUE(first.ok() && second.ok());
  // The same migration reason answers the existing copy's name, and its data stays "one" rather
  // than "two".
  EXPECT_EQ(first.value(), second.value());
  EXPECT_EQ(read_envelope(fs, backup / "preserved" / first.value()).value().data, "one");

  // Each copy is one second apart so every manual copy gets its own name.
  for (int i = 0; i < 22; ++i) {
    clock_ms += 1000;
    ASSERT_TRUE(data_backup_preserve(store, "widgets", "manual", std::string_view("x")).ok());
  }
  std::vector<std::string> names = fs.names(backup / "preserved");
  // Of 23 distinct copies (the reused one plus 22 manual) 21 remain, and the migration copy is
  // among them.
  EXPECT_EQ(names.size(), 21u);
  EXPECT_EQ(std::count(names.begin(), names.end(), first.value()), 1);
}

// Every refused request answers its exact error before any file is touched.
TEST_F(DataBackupTest, RefusedRequestsTouchNoFile) {
  // A store with no folder, as when the local data folder could not be resolved.
  DataBackup homeless{std::nullopt, "1.4.5", fs};
  use(homeless);
  fs.clear_calls();
  struct Case {
    std::string name;
    std::function<std::string()> call;
    std::string error;
  };
  // Captures the store by reference and copies the strings, so the returned call outlives this
  // helper's arguments.
  auto read = [&](DataBackup& state, std::string domain, std::string source, std::string file_name) {
    return [&state, domain, source, file_name] { return data_backup_read(state, domain, source, file_name).error(); };
  };
  const Case cases[] = {
      {"write, unknown domain", [&] { return data_backup_write(store, "Todos", 1, "x").error(); }, "unknown domain"},
      {"status, no folder", [&] { return data_backup_status(homeless).error(); }, "data backup dir unavailable"},
      {"write, no folder", [&] { return data_backup_write(homeless, "todos", 1, "x").error(); },
       "data backup dir unavailable"},
      {"preserve, unknown domain", [&] { return data_backup_preserve(store, "notes", "r", std::nullopt).error(); },
       "unknown domain"},
      {"preserve, no folder", [&] { return data_backup_preserve(homeless, "todos", "r", std::nullopt).error(); },
       "data backup dir unavailable"},
      {"read, unknown domain", read(store, "todo", "current", "todo.json"), "unknown domain"},
      {"read, bad source", read(store, "todos", "weekly", "todos.json"), "invalid file"},
      {"read, empty source", read(store, "todos", "", "todos.json"), "invalid file"},
      {"read, other domain's name", read(store, "widgets", "current", "todos.json"), "invalid file"},
      {"read, slash", read(store, "todos", "current", "todos/../x.json"), "invalid file"},
      {"read, backslash", read(store, "todos", "current", "todos\\x.json"), "invalid file"},
      {"read, two points", read(store, "todos", "hourly", "todos..json"), "invalid file"},
      {"read, temp file", read(store, "todos", "current", "todos.json.tmp-1-2.json"), "invalid file"},
      {"read, not json", read(store, "todos", "current", "todos.txt"), "invalid file"},
      {"read, short name", read(store, "todos", "current", "todos"), "invalid file"},
      {"read, NUL byte", read(store, "todos", "current", std::string("todos\0.json", 11)), "invalid file"},
      {"read, current name with more", read(store, "todos", "current", "todosjunk.json"), "invalid file"},
      {"read, generation name as current", read(store, "todos", "current", "todos-2026121310-0123456789abcdef.json"),
       "invalid file"},
      {"read, hourly stamp too short", read(store, "todos", "hourly", "todos-20261213-0123456789abcdef.json"),
       "invalid file"},
      {"read, hourly checksum in capitals", read(store, "todos", "hourly", "todos-2026121310-0123456789ABCDEF.json"),
       "invalid file"},
      {"read, daily without checksum", read(store, "todos", "daily", "todos-20261213.json"), "invalid file"},
      {"read, preserved slug with a point", read(store, "todos", "preserved", "todos-20261213101500-a.b.json"),
       "invalid file"},
      {"read, preserved slug too long",
       read(store, "todos", "preserved", "todos-20261213101500-" + std::string(33, 'a') + ".json"), "invalid file"},
      {"read, no folder, bad name", read(homeless, "todos", "current", "todos/x.json"), "invalid file"},
      {"read, no folder", read(homeless, "todos", "current", "todos.json"), "data backup dir unavailable"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.call(), c.error) << c.name;
    // Each refused request, with or without a folder, must answer before any file call is logged.
    EXPECT_TRUE(fs.calls().empty()) << c.name << ": " << fs.calls().front();
  }
  // No refused trays request ran the hook.
  EXPECT_TRUE(pruned.empty());
}

// One domain's write waiting on slow storage holds up neither another domain's write nor its
// preserved copy: each domain's file work has its own lock.
TEST_F(DataBackupTest, AWriteWaitingOnStorageHoldsUpNoOtherDomain) {
  file_system::GatedFileSystem gated(fs);
  DataBackup slow{backup, "1.4.5", gated};
  use(slow);
  // The sweep is done here so the later commands only check the flag and never wait on the sweep
  // lock while the gate is shut.
  ASSERT_TRUE(data_backup_write(slow, "todos", 1, "{}").ok());  // the first command's sweep is done

  // From here every file call through `gated` blocks until open().
  gated.shut();
  auto todos = std::async(std::launch::async, [&] { return data_backup_write(slow, "todos", 2, "[2]"); });
  gated.wait_until_held();
  auto others = std::async(std::launch::async, [&] {
    return std::pair(data_backup_write(slow, "trays", 1, "[]"),
                     data_backup_preserve(slow, "widgets", "before-reset", std::string_view("{}")));
  });
  bool prompt = others.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
  gated.open();
  EXPECT_TRUE(prompt) << "another domain waited for the todos write";
  auto [trays, preserved] = others.get();

  ASSERT_TRUE(trays.ok());
  EXPECT_EQ(trays.value().reason, "ok");
  EXPECT_TRUE(preserved.ok());
  ASSERT_TRUE(todos.get().ok());
  EXPECT_EQ(current_data("todos"), "[2]");
  EXPECT_EQ(current_data("trays"), "[]");
  // The same revision again is known to the cache, whichever thread wrote it.
  EXPECT_EQ(data_backup_write(slow, "todos", 2, "[2]").value().reason, "same");
}

}  // namespace
}  // namespace data_backup
