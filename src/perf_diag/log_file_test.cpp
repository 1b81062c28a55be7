// Proves the log appender's contract: each line is the local time stamp to the millisecond, a
// space and the message; a file is rotated only once it is strictly over its cap, into one old
// file that a later rotation replaces; a deleted "logs" folder comes back; an unknown or unusable
// folder loses lines without a trace; and lines written from many threads to both logs never mix.

#include "perf_diag/log_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <set>
#include <thread>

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
