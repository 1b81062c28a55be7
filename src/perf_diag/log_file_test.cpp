// Proves the log appender's contract: each line is the local time stamp to the millisecond, a
// space and the message; a file is rotated only once it is strictly over its cap, into one old
// file that a later rotation replaces; a deleted "logs" folder comes back; an unknown or unusable
// folder loses lines without a trace; lines written from many threads to both logs never mix; and
// a crash at any step never tears or loses a line that was written.

#include "perf_diag/log_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <set>
#include <thread>

#include "file_system/memory_file_system.h"
#include "perf_diag/log_test_support.h"

namespace perf_diag {
namespace {

using testing_support::TempLogFolder;

std::set<std::string> file_names(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.insert(entry.path().filename().string());
  return names;
}

TEST(LogTimeStamp, IsLocalTimeWithPaddedFieldsAndMilliseconds) {
  const char* saved = std::getenv("TZ");
  const std::string saved_tz = saved ? saved : "";
  ::setenv("TZ", "UTC", 1);
  ::tzset();

  using namespace std::chrono;
  const sys_days day = year{2026} / April / 23;
  EXPECT_EQ(format_log_time_stamp(day + 9h + 5min + 7s + 42ms), "2026-04-23 09:05:07.042");
  EXPECT_EQ(format_log_time_stamp(day + 23h + 59min + 59s + 999ms + 900us),
            "2026-04-23 23:59:59.999");

  ::setenv("TZ", "KST-9", 1);  // a POSIX zone nine hours east of UTC, needing no time zone files
  ::tzset();
  EXPECT_EQ(format_log_time_stamp(day + 20h), "2026-04-24 05:00:00.000");

  if (saved) {
    ::setenv("TZ", saved_tz.c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
}

TEST(AppendLogLine, WritesStampedLinesAsGivenToTheNamedFile) {
  TempLogFolder folder;
  perf_line("quit step=begin source=tray");
  append_log_line(kWindowGuardLogName, kWindowGuardLogCap, "heal reason=offscreen");
  perf_line("js err=\xED\x95\x9C");

  EXPECT_EQ(folder.perf_messages(), (std::vector<std::string>{"quit step=begin source=tray",
                                                              "js err=\xED\x95\x9C"}));
  EXPECT_EQ(folder.messages("window-guard.log"),
            std::vector<std::string>{"heal reason=offscreen"});

  // The appender writes a message as given; cleaning page lines is the caller's work.
  perf_line("two\r\nlines");
  const std::string text = TempLogFolder::read(folder.logs() / "perf.log");
  EXPECT_TRUE(text.ends_with(" two\r\nlines\n"));
  EXPECT_EQ(std::count(text.begin(), text.end(), '\r'), 1);
}

TEST(AppendLogLine, RotatesOnlyAFileStrictlyOverItsCap) {
  TempLogFolder folder;
  std::filesystem::create_directories(folder.logs());
  const std::filesystem::path perf_log = folder.logs() / "perf.log";
  const std::string filler = std::string(kPerfLogCap - 1, 'x') + "\n";
  std::ofstream(perf_log, std::ios::binary) << filler;
  ASSERT_EQ(std::filesystem::file_size(perf_log), kPerfLogCap);

  perf_line("at cap");
  EXPECT_EQ(file_names(folder.logs()), std::set<std::string>{"perf.log"});
  const std::uintmax_t grown = std::filesystem::file_size(perf_log);
  EXPECT_GT(grown, kPerfLogCap);

  perf_line("after rotation");
  EXPECT_EQ(file_names(folder.logs()), (std::set<std::string>{"perf.log", "perf.old.log"}));
  EXPECT_EQ(std::filesystem::file_size(folder.logs() / "perf.old.log"), grown);
  EXPECT_EQ(folder.perf_messages(), std::vector<std::string>{"after rotation"});
}

TEST(AppendLogLine, KeepsOneOldFileAndLosesNoRecentLine) {
  TempLogFolder folder;
  constexpr std::uint64_t kSmallCap = 200;
  std::vector<std::string> written;
  for (int i = 0; i < 60; ++i) {
    written.push_back("line=" + std::to_string(i));
    append_log_line("perf", kSmallCap, written.back());
    const auto names = file_names(folder.logs());
    ASSERT_LE(names.size(), 2u);
    for (const auto& name : names) EXPECT_TRUE(name == "perf.log" || name == "perf.old.log");
  }
  // The old file and the current one hold an unbroken run of the newest lines.
  std::vector<std::string> kept = folder.messages("perf.old.log");
  const auto current = folder.perf_messages();
  kept.insert(kept.end(), current.begin(), current.end());
  ASSERT_FALSE(kept.empty());
  EXPECT_TRUE(std::equal(kept.rbegin(), kept.rend(), written.rbegin()));
  // A rotation only happens past the cap, so the old file is always bigger than it.
  EXPECT_GT(std::filesystem::file_size(folder.logs() / "perf.old.log"), kSmallCap);
}

// A power loss before any step of writing a line, a rotation included, leaves the lines that were
// there whole and in order, followed by nothing or by the whole new line: both as the running
// program sees the files at the crash and as the next start finds them. (Lines are not synced, so
// after a restart the new line may be missing, never torn.)
TEST(AppendLogLine, CrashAtEveryStepKeepsEveryLineWhole) {
  const std::filesystem::path logs = "/data/logs";
  const std::string older = "2025-12-31 23:59:59.999 older\n";
  const std::string earlier = "2026-01-01 00:00:00.000 first\n2026-01-01 00:00:00.001 second\n";
  // The lines of both files in order; a rotation moved the earlier lines to the old file.
  auto lines = [&](const file_system::MemoryFileSystem& fs) {
    const std::string old_file = fs.file(logs / "perf.old.log").value_or("");
    const std::string current = fs.file(logs / "perf.log").value_or("");
    return old_file == older ? current : old_file + current;
  };
  auto holds_earlier_then_nothing_or_the_new_line = [&](const std::string& text) {
    if (text == earlier) return true;
    if (!text.starts_with(earlier)) return false;
    const std::string added = text.substr(earlier.size());
    return TempLogFolder::is_stamped(added) && added.ends_with(" third\n") &&
           std::count(added.begin(), added.end(), '\n') == 1;
  };
  struct Case {
    const char* name;
    std::uint64_t cap;
    int steps;
  };
  for (const Case& c : {Case{"appending", 1024, 3}, Case{"rotating first", 10, 4}}) {
    SCOPED_TRACE(c.name);
    for (int crash_at = 1; crash_at <= c.steps + 1; ++crash_at) {
      SCOPED_TRACE(crash_at);
      file_system::MemoryFileSystem fs;
      fs.add_file(logs / "perf.old.log", older);
      fs.add_file(logs / "perf.log", earlier);
      fs.crash_before(crash_at);
      set_local_data_folder("/data", fs);
      append_log_line("perf", c.cap, "third");
      set_local_data_folder(std::nullopt);
      EXPECT_EQ(fs.crashed(), crash_at <= c.steps);
      const std::string seen = lines(fs);
      EXPECT_TRUE(holds_earlier_then_nothing_or_the_new_line(seen)) << seen;
      if (!fs.crashed()) {
        EXPECT_EQ(fs.changing_calls(), c.steps);
        EXPECT_NE(seen, earlier);
      }
      fs.restart();
      EXPECT_TRUE(holds_earlier_then_nothing_or_the_new_line(lines(fs))) << lines(fs);
    }
  }
}

TEST(AppendLogLine, RecreatesADeletedLogsFolder) {
  TempLogFolder folder;
  perf_line("before");
  std::filesystem::remove_all(folder.logs());

  perf_line("after");
  EXPECT_EQ(folder.perf_messages(), std::vector<std::string>{"after"});
}

TEST(AppendLogLine, DropsLinesWhenTheFolderIsUnknownOrUnusable) {
  TempLogFolder folder;

  set_local_data_folder(std::nullopt);
  perf_line("nowhere");
  EXPECT_TRUE(std::filesystem::is_empty(folder.root()));

  // A plain file where the folder belongs makes every line fail; the caller never notices.
  set_local_data_folder(folder.root());
  std::ofstream(folder.logs()) << "not a folder";
  perf_line("lost");
  EXPECT_EQ(TempLogFolder::read(folder.logs()), "not a folder");

  std::filesystem::remove(folder.logs());
  perf_line("kept");
  EXPECT_EQ(folder.perf_messages(), std::vector<std::string>{"kept"});
}

TEST(AppendLogLine, LinesFromManyThreadsToBothLogsStayWhole) {
  TempLogFolder folder;
  constexpr int kThreads = 4;
  constexpr int kLinesEach = 150;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      const std::string body(100, static_cast<char>('a' + t));
      for (int i = 0; i < kLinesEach; ++i) {
        if (i % 2 == 0) {
          perf_line(body);
        } else {
          append_log_line(kWindowGuardLogName, kWindowGuardLogCap, body);
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();

  std::size_t total = 0;
  for (const char* name : {"perf.log", "window-guard.log"}) {
    for (const auto& message : folder.messages(name)) {
      ASSERT_EQ(message.size(), 100u);
      EXPECT_EQ(message, std::string(100, message.front()));
      ++total;
    }
  }
  EXPECT_EQ(total, static_cast<std::size_t>(kThreads * kLinesEach));
}

}  // namespace
}  // namespace perf_diag
