// The journal file's reader and writer: an exact round trip, the forms the reader accepts, and its
// refusals as a table of file texts, and the one budget of arrays and objects the whole file shares.
#include "drop_journal/journal_records.h"

#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <optional>

#include <gtest/gtest.h>

namespace drop_journal {
namespace {

// kFile is a journal already in the writer's exact form: listed keys in their fixed order, no
// white space, and the item's keys in byte order ("content", "id", "type"). A parse and write can
// therefore be compared byte for byte. It has no "notices", so the writer must leave that key out
// for the texts to match.
constexpr std::string_view kFile =
    R"({"format":1,"batches":[{"batchId":"bm0x1abc123","trayId":"t1","planned":3,"done":1,"startedAt":1767225600000}],)"
    R"("entries":[{"itemId":"i1","trayId":"t1","batchId":"bm0x1abc123","item":{"content":"omasset:0a.png","id":"i1",)"
    R"("type":"image"},"trayMeta":{"createdAt":5,"dateKey":"2026-01-01"},"createdAt":1767225600123}]})";

// Parsing and then writing must give back the same bytes. The second half drops kFile's closing
// brace (size minus one) and appends a notices list, which must be read and then written back as
// the last key.
TEST(JournalFile, RoundTripsExactly) {
  auto records = parse_journal_file(kFile);
  ASSERT_TRUE(records.ok()) << records.error();
  EXPECT_EQ(records.value().batches.size(), 1u);
  // created_at is 64 bits wide; 1767225600123 is past the 32-bit range, so this checks that the
  // value comes through whole.
  EXPECT_EQ(records.value().entries.at(0).created_at, 1767225600123u);
  EXPECT_EQ(journal_file_text(records.value()), kFile);
  // Notices come last, and only when there are any.
  const std::string with_notices = std::string(kFile.substr(0, kFile.size() - 1)) +
                                   R"(,"notices":[{"noticeId":"nr-1","kind":"interrupted","count":35}]})";
  auto noticed = parse_journal_file(with_notices);
  ASSERT_TRUE(noticed.ok()) << noticed.error();
  // NoticeRec uses the defaulted ==, so id, kind and count must all match.
  EXPECT_EQ(noticed.value().notices, (std::vector<NoticeRec>{{"nr-1", "interrupted", 35}}));
  EXPECT_EQ(journal_file_text(noticed.value()), with_notices);
}

// Every object inside "item" is written with its keys in byte order. The top level becomes
// "asset", "id", "type". Inside "asset", "Z" sorts before "bytes" because capital letters have
// lower byte values. An array keeps its element order while each object in it is sorted, so
// {"b":1,"a":2} becomes {"a":2,"b":1}. The absent trayMeta comes back as null.
TEST(JournalFile, WritesObjectKeysInsideItemsInByteOrder) {
  auto records = parse_journal_file(
      R"({"format":1,"batches":[],"entries":[{"itemId":"x","trayId":"t","batchId":"b",)"
      R"("item":{"type":"file","id":"x","asset":{"mime":"a","bytes":3,"Z":[{"b":1,"a":2}]}},"createdAt":1}]})");
  ASSERT_TRUE(records.ok()) << records.error();
  EXPECT_EQ(journal_file_text(records.value()),
            R"({"format":1,"batches":[],"entries":[{"itemId":"x","trayId":"t","batchId":"b",)"
            R"("item":{"asset":{"Z":[{"a":2,"b":1}],"bytes":3,"mime":"a"},"id":"x","type":"file"},)"
            R"("trayMeta":null,"createdAt":1}]})");
}

// Each case is a whole file text and what the reader must do with it. An empty error means it must
// read. "?" means it must be refused with any message. Any other text must equal the reader's
// first-fault message exactly.
TEST(JournalFile, ReaderTakesAndRefusesFiles) {
  struct Case {
    const char* name;
    std::string text;
    const char* error;  // empty: read
  };
  // entry and batch hold only the required keys, so with_entry and with_batch can wrap one record
  // in an otherwise empty journal and a case changes only that record.
  const std::string entry = R"({"itemId":"i","trayId":"t","batchId":"b","item":null,"createdAt":1})";
  const std::string batch = R"({"batchId":"b","trayId":"t","planned":1,"startedAt":1})";
  auto with_batch = [](const std::string& b) { return R"({"format":1,"batches":[)" + b + R"(],"entries":[]})"; };
  auto with_entry = [](const std::string& e) { return R"({"format":1,"batches":[],"entries":[)" + e + "]}"; };
  // Repeats are refused only for listed keys and anywhere inside an item; a repeated unlisted key
  // is ignored. A number past double range refuses the file in "format" or inside an item, but not
  // under an unlisted key. The array form is [format, batches, entries], with a batch as [batchId,
  // trayId, planned, done, startedAt]. A file array with 5 elements is refused while 4 (with
  // notices) reads. 600 nested brackets pass the 512-level limit.
  const Case cases[] = {
      {"empty journal", R"({"format":1,"batches":[],"entries":[]})", ""},
      {"another format number", R"({"format":7,"batches":[],"entries":[]})", ""},
      {"extra keys", R"({"version":2,"format":1,"batches":[],"entries":[],"x":{}})", ""},
      {"batch without done", with_batch(batch), ""},
      {"entry without trayMeta", with_entry(entry), ""},
      {"entry with an extra key", with_entry(R"({"extra":1,"itemId":"i","trayId":"t","batchId":"b","item":1,"createdAt":1})"), ""},
      {"records as arrays", R"([1,[["b","t",1,0,5]],[["i","t","b",{"id":"i"},null,6]]])", ""},
      {"batch listing files stored ahead", with_batch(R"({"batchId":"b","trayId":"t","planned":1,"startedAt":1,"stored":["a.png"]})"), ""},
      {"batch as an array with its stored files", R"([1,[["b","t",1,0,5,["a.png"]]],[]])", ""},
      {"records with their run", R"({"format":1,"batches":[{"batchId":"b","trayId":"t","planned":1,"startedAt":1,"runId":"r1"}],)"
                                 R"("entries":[{"itemId":"i","trayId":"t","batchId":"b","item":null,"createdAt":1,"runId":"r1"}]})", ""},
      {"repeated key not listed", R"({"format":1,"x":1,"batches":[],"entries":[],"x":{"a":1,"a":2}})", ""},
      {"repeated key not listed in a batch", with_batch(R"({"x":1,"batchId":"b","trayId":"t","planned":1,"startedAt":1,"x":2})"), ""},
      {"strings holding brackets and quotes", with_entry(R"({"itemId":"i]}\"","trayId":"t,{","batchId":"[b:","item":"\\","createdAt":1})"), ""},
      {"records as arrays with their run", R"([1,[["b","t",1,0,5,[],"r1"]],[["i","t","b",{"id":"i"},null,6,"r1"]]])", ""},
      {"records with their page", R"({"format":1,"batches":[{"batchId":"b","trayId":"t","planned":1,"startedAt":1,"runId":"r1","pageId":"main:3"}],)"
                                  R"("entries":[{"itemId":"i","trayId":"t","batchId":"b","item":null,"createdAt":1,"runId":"r1","pageId":"main:3"}]})", ""},
      {"notices of settles", R"({"format":1,"batches":[],"entries":[],"notices":[{"noticeId":"n1","kind":"interrupted","count":35}]})", ""},
      {"records as arrays with notices", R"([1,[],[],[["n1","failed",2]]])", ""},
      {"a leading byte-order mark", "\xEF\xBB\xBF" R"({"format":1,"batches":[],"entries":[]})", ""},
      {"numbers too large in keys not listed", R"({"format":1,"x":[1e999,{"y":-2E+400}],"batches":[],"entries":[]})", ""},
      {"largest values", with_batch(R"({"batchId":"b","trayId":"t","planned":4294967295,"done":4294967295,"startedAt":18446744073709551615})"), ""},
      {"keys missing", "{}", "missing field `format`"},
      {"repeated key", R"({"format":1,"format":1,"batches":[],"entries":[]})", "duplicate field `format`"},
      {"repeated list", R"({"format":1,"batches":[],"entries":[],"entries":[]})", "duplicate field `entries`"},
      {"repeated key in an entry", with_entry(R"({"itemId":"i","trayId":"t","batchId":"b","item":1,"createdAt":1,"createdAt":2})"),
       "duplicate field `createdAt`"},
      {"repeated key inside an item", with_entry(R"({"itemId":"i","trayId":"t","batchId":"b","item":{"id":1,"id":2},"createdAt":1})"),
       "duplicate field `id`"},
      {"a bad entry among good ones", with_entry(entry + "," + R"({"itemId":"j","trayId":"t","batchId":"b","createdAt":1})" + "," + entry),
       "missing field `item`"},
      {"batches not a list", R"({"format":1,"batches":{},"entries":[]})", "invalid type: map, expected a sequence"},
      {"file not a record", "5", "invalid type: integer `5`, expected struct DropJournalFile"},
      {"file as an empty array", "[]", "invalid length 0, expected struct DropJournalFile with 3 elements"},
      {"file as a long array", "[1,[],[],[],[]]", "invalid length 5, expected struct DropJournalFile with 3 elements"},
      {"repeated key in a batch", with_batch(R"({"batchId":"b","batchId":"c","trayId":"t","planned":1,"startedAt":1})"),
       "duplicate field `batchId`"},
      {"planned as text", with_batch(R"({"batchId":"b","trayId":"t","planned":"1","startedAt":1})"),
       "invalid type: string \"1\", expected u32"},
      {"negative planned", with_batch(R"({"batchId":"b","trayId":"t","planned":-1,"startedAt":1})"),
       "invalid value: integer `-1`, expected u32"},
      {"fractional done", with_batch(R"({"batchId":"b","trayId":"t","planned":1,"done":1.5,"startedAt":1})"),
       "invalid type: floating point `1.5`, expected u32"},
      {"planned above its range", with_batch(R"({"batchId":"b","trayId":"t","planned":4294967296,"startedAt":1})"),
       "invalid value: integer `4294967296`, expected u32"},
      {"numeric id", with_entry(R"({"itemId":5,"trayId":"t","batchId":"b","item":null,"createdAt":1})"),
       "invalid type: integer `5`, expected a string"},
      {"item missing", with_entry(R"({"itemId":"i","trayId":"t","batchId":"b","createdAt":1})"), "missing field `item`"},
      {"entries not a list", R"({"format":1,"batches":[],"entries":{}})", "invalid type: map, expected a sequence"},
      {"batch as text", with_batch(R"("b")"), "invalid type: string \"b\", expected struct BatchRec"},
      {"short array record", R"([1,[["b","t",1,5]],[]])", "invalid length 4, expected struct BatchRec with 5 elements"},
      {"truncated body", std::string(kFile.substr(0, 80)), "?"},
      {"garbage", "\x89PNG\r\n\x1a\n garbage", "?"},
      {"empty file", "", "?"},
      {"a byte-order mark after a blank", " \xEF\xBB\xBF" R"({"format":1,"batches":[],"entries":[]})", "?"},
      {"format too large to read", R"({"format":1e999,"batches":[],"entries":[]})", "number too large to read"},
      {"a number too large inside an item", with_entry(R"({"itemId":"i","trayId":"t","batchId":"b","item":{"w":[1e400]},"createdAt":1})"),
       "number too large to read"},
      {"a number too large and a fault after it", R"({"format":1,"x":1e999,"batches":[],"entries":[],})", "?"},
      {"nesting too deep", with_entry(R"({"itemId":"i","trayId":"t","batchId":"b","createdAt":1,"item":)" +
                                      std::string(600, '[') + std::string(600, ']') + "}"),
       "nesting deeper than 512 levels"},
  };
  for (const auto& c : cases) {
    auto read = parse_journal_file(c.text);
    // An empty expected error means the file must read; the reader's message is printed if it does
    // not.
    if (std::string_view(c.error).empty()) {
      EXPECT_TRUE(read.ok()) << c.name << ": " << (read.ok() ? "" : read.error());
    } else {
      ASSERT_FALSE(read.ok()) << c.name;
      // "?" leaves the message unchecked: these files are refused for syntax, and only the refusal
      // itself is pinned.
      if (std::string_view(c.error) != "?") {
        EXPECT_EQ(read.error(), c.error) << c.name;
      }
    }
  }
}

// A sanitizer's own bookkeeping makes a resident size say nothing about the reader.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kMemoryMeasurable = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
// Under a sanitizer the memory half of the budget test returns early, while its refusal checks
// still run.
constexpr bool kMemoryMeasurable = false;
#else
constexpr bool kMemoryMeasurable = true;
#endif
#else
// A compiler without __has_feature lands here, and is treated as measurable unless the
// __SANITIZE_* macros above caught it.
constexpr bool kMemoryMeasurable = true;
#endif

// How much `work` raises the peak resident size, in KiB, measured in a child process so that the
// figure is that work's alone: the heap the tests before it left free is given back first (or the
// work would reuse it unseen), and the peak is reset. None where the peak cannot be reset.
std::optional<long> peak_growth_kib(const std::function<void()>& work) {
  int pipe_ends[2];
  // The pipe carries the child's one long back to the parent, since the figure is computed in a
  // separate address space.
  if (pipe(pipe_ends) != 0) return std::nullopt;
  // The work runs in a forked child, so what the reader allocates never raises this process's
  // peak, and earlier tests' peaks do not mix into the figure.
  const pid_t child = fork();
  if (child == 0) {
    // malloc_trim(0) hands free heap memory back to the system, so the work must take fresh pages
    // that the resident size counts.
    malloc_trim(0);
    std::ofstream reset_peak("/proc/self/clear_refs");
    // Writing "5" to /proc/self/clear_refs resets the peak resident size that ru_maxrss reports.
    // Where that write fails, the child exits without writing to the pipe and the parent answers
    // none.
    if (!(reset_peak << "5" << std::flush)) _exit(1);
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    work();
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    // On Linux ru_maxrss is in KiB, so the difference is the work's growth. For example, 20,000
    // after the reset and 80,000 after the work gives 60,000 KiB.
    const long growth = after.ru_maxrss - before.ru_maxrss;
    // _exit rather than exit, so the child runs no exit handlers and flushes no stdio buffers
    // copied from the parent.
    _exit(write(pipe_ends[1], &growth, sizeof growth) == sizeof growth ? 0 : 1);
  }
  // The parent closes its write end so that read meets end of file if the child dies without
  // writing, instead of waiting forever.
  close(pipe_ends[1]);
  long growth = -1;
  // A failed fork (child -1) skips the read, and a short read counts as nothing told; either way
  // the answer is none.
  const bool told = child > 0 && read(pipe_ends[0], &growth, sizeof growth) == sizeof growth;
  close(pipe_ends[0]);
  int status = 0;
  // The child is reaped, but its status is not consulted: only the bytes that came through the
  // pipe count.
  if (child > 0) waitpid(child, &status, 0);
  if (!told) return std::nullopt;
  return growth;
}

// An array of `count` empty arrays.
std::string empty_arrays(int count) {
  // For example, count 3 gives "[[],[],[]]", four arrays counting the outer one; count 0 gives
  // "[]".
  std::string text = "[";
  for (int i = 0; i < count; ++i) text += i == 0 ? "[]" : ",[]";
  return text + "]";
}

// A file whose entries' items hold `arrays` empty arrays each.
std::string file_of_arrays(int entries, int arrays) {
  // Each entry adds its own object plus arrays + 1 arrays to the file's count, so 11 entries of
  // 999,000 come to about 11 million.
  const std::string item = empty_arrays(arrays);
  std::string text = R"({"format":1,"batches":[],"entries":[)";
  for (int e = 0; e < entries; ++e) {
    if (e > 0) text += ",";
    text += R"({"itemId":"i)" + std::to_string(e) + R"(","trayId":"t","batchId":"b","item":)" + item + R"(,"createdAt":1})";
  }
  return text + "]}";
}

// The arrays and objects of the whole file count against one budget, wherever they are: past it
// the file is refused, and the reader never holds more than the budget's worth (a file of 11
// entries whose items hold 999,000 empty arrays each, 31 MiB, would take some 600 MiB if each
// value had a budget of its own).
TEST(JournalFile, TheWholeFileSharesOneBudgetOfArraysAndObjects) {
  struct Case {
    const char* name;
    std::string text;
    bool read;
  };
  // The middle case counts the file object, batches, entries, the entry object, the item's outer
  // array and 999,990 inner arrays: 999,995, within 1,000,000. The last case spends two times
  // 600,001 arrays in places that otherwise cost nothing: an ignored key, and notices that lose
  // only themselves. The file is still refused.
  const Case cases[] = {
      {"items together past it", file_of_arrays(11, 999'000), false},
      {"one item just within it", file_of_arrays(1, 999'990), true},
      {"notices and a key not listed together past it",
       R"({"format":1,"x":)" + empty_arrays(600'000) + R"(,"batches":[],"entries":[],"notices":[)" + empty_arrays(600'000) + "]}", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto read = parse_journal_file(c.text);
    // A file within the budget must read. Past it, the exact message is required, and an
    // unexpected success shows as the text "read" so the mismatch prints plainly.
    if (c.read) EXPECT_TRUE(read.ok()) << read.error();
    else EXPECT_EQ(read.ok() ? "read" : read.error(), "more than 1000000 arrays and objects");
  }
  if (!kMemoryMeasurable) return;
  // The budget's worth of empty arrays held, with the vectors they sit in: some 60 MiB.
  const std::string& eleven_items = cases[0].text;
  // The largest case is measured while it is refused, since the reader holds at most the budget's
  // worth before giving up.
  auto growth = peak_growth_kib([&] { (void)parse_journal_file(eleven_items); });
  if (!growth) GTEST_SKIP() << "the peak resident size cannot be reset here";
  // 128 MiB leaves room above the some 60 MiB the budget's worth needs, while staying far below
  // the some 600 MiB a per-value budget would take.
  EXPECT_LT(*growth, 128 * 1024) << "KiB while refusing a file of " << eleven_items.size() << " bytes";
}

// format 7 is kept as written, not checked against 1. The missing done reads as 0 and the missing
// trayMeta as null.
TEST(JournalFile, AbsentOptionalFieldsReadAsTheirDefaults) {
  auto read = parse_journal_file(R"({"format":7,"batches":[{"batchId":"b","trayId":"t","planned":2,"startedAt":9}],)"
                                 R"("entries":[{"itemId":"i","trayId":"t","batchId":"b","item":{"id":"i"},"createdAt":1}]})");
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(read.value().format, 7u);
  EXPECT_EQ(read.value().batches.at(0).done, 0u);
  EXPECT_TRUE(read.value().entries.at(0).tray_meta.is_null());
}

// A batch lists the files stored ahead of their entries only while it has some, so a journal
// written without them is written as before.
TEST(JournalFile, WritesStoredFilesLastAndOnlyWhenThereAreSome) {
  // The first batch is in array form with "stored" as its sixth value. The second has an empty
  // list, which the writer leaves out entirely. Both are written back in object form, with done
  // written even when it is 0.
  auto read = parse_journal_file(R"([1,[["b","t",2,1,9,["a.png","b.pdf"]],["c","t",1,0,9,[]]],[]])");
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(read.value().batches.at(0).stored, (std::vector<std::string>{"a.png", "b.pdf"}));
  EXPECT_EQ(journal_file_text(read.value()),
            R"({"format":1,"batches":[{"batchId":"b","trayId":"t","planned":2,"done":1,"startedAt":9,"stored":["a.png","b.pdf"]},)"
            R"({"batchId":"c","trayId":"t","planned":1,"done":0,"startedAt":9}],"entries":[]})");
}

// A record's run and page are written last and only when known: a file from before they were
// recorded reads with none (an earlier run) and is written back as it was.
TEST(JournalFile, WritesTheRunAndPageLastAndOnlyWhenKnown) {
  // In array form runId and pageId are the seventh and eighth values, after stored. A batch of
  // five values and an entry of six read with both empty. An entry's fifth value is trayMeta, here
  // null. The writer puts stored, run and page last in that order.
  auto read = parse_journal_file(R"([1,[["b","t",2,1,9,["a.png"],"r1","main:2"],["c","t",1,0,9]],[["i","t","b",null,null,6,"r1","main:2"],["j","t","c",null,null,7]]])");
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(read.value().batches.at(0).run_id, "r1");
  EXPECT_EQ(read.value().batches.at(0).page_id, "main:2");
  EXPECT_EQ(read.value().batches.at(1).page_id, "");
  EXPECT_EQ(read.value().batches.at(1).run_id, "");
  EXPECT_EQ(read.value().entries.at(1).run_id, "");
  EXPECT_EQ(journal_file_text(read.value()),
            R"({"format":1,"batches":[{"batchId":"b","trayId":"t","planned":2,"done":1,"startedAt":9,"stored":["a.png"],"runId":"r1","pageId":"main:2"},)"
            R"({"batchId":"c","trayId":"t","planned":1,"done":0,"startedAt":9}],)"
            R"("entries":[{"itemId":"i","trayId":"t","batchId":"b","item":null,"trayMeta":null,"createdAt":6,"runId":"r1","pageId":"main:2"},)"
            R"({"itemId":"j","trayId":"t","batchId":"c","item":null,"trayMeta":null,"createdAt":7}]})");
}

// The notices lose only themselves: whatever is wrong with them, the batch and the entry beside
// them read, and a fault is reported for the load to tell; a kind the panel cannot tell, or a
// count of nothing, is left out without a fault.
TEST(JournalFile, NoticesLoseOnlyThemselves) {
  // After every case this batch (done 1) and entry (item {"id":"i"}) must still read unchanged,
  // whatever the notices held.
  const std::string batch = R"({"batchId":"b","trayId":"t","planned":3,"done":1,"startedAt":9})";
  const std::string entry = R"({"itemId":"i","trayId":"t","batchId":"b","item":{"id":"i"},"createdAt":6})";
  const std::string records = R"("format":1,"batches":[)" + batch + R"(],"entries":[)" + entry + "]";
  const NoticeRec failed{"n1", "failed", 2};
  struct Case {
    const char* name;
    std::string text;
    std::vector<NoticeRec> notices;
    bool lost;
  };
  auto with = [&](const std::string& notices) { return "{" + records + R"(,"notices":)" + notices + "}"; };
  // lost is true whenever any part of the notices fails to read, even when good ones beside it are
  // kept. An unknown kind or a count of 0 is dropped without setting it. A repeated "notices" key
  // loses all notices, while a repeated "entries" refuses the file.
  const Case cases[] = {
      {"good", with(R"([{"noticeId":"n1","kind":"failed","count":2}])"), {failed}, false},
      {"a map", with("{}"), {}, true},
      {"null", with("null"), {}, true},
      {"a text", with(R"("n1")"), {}, true},
      {"negative count", with(R"([{"noticeId":"n1","kind":"failed","count":-1}])"), {}, true},
      {"count as text", with(R"([{"noticeId":"n1","kind":"failed","count":"2"}])"), {}, true},
      {"count above its range", with(R"([{"noticeId":"n1","kind":"failed","count":4294967296}])"), {}, true},
      {"without its kind", with(R"([{"noticeId":"n1","count":2}])"), {}, true},
      {"a good one beside a bad one", with(R"([{"noticeId":"n0","kind":"interrupted","count":-1},{"noticeId":"n1","kind":"failed","count":2},7])"),
       {failed}, true},
      {"a notice with a repeated key", with(R"([{"noticeId":"n0","kind":"failed","kind":"failed","count":2},{"noticeId":"n1","kind":"failed","count":2}])"),
       {failed}, true},
      {"repeated notices", "{" + records + R"(,"notices":[{"noticeId":"n1","kind":"failed","count":2}],"notices":[]})", {}, true},
      {"unknown kind", with(R"([{"noticeId":"n0","kind":"later","count":3},{"noticeId":"n1","kind":"failed","count":2}])"), {failed}, false},
      {"a count of nothing", with(R"([{"noticeId":"n0","kind":"interrupted","count":0}])"), {}, false},
      {"a notice as an array", with(R"([["n1","failed",2]])"), {failed}, false},
      {"count too large to read", with(R"([{"noticeId":"n0","kind":"failed","count":1e999},{"noticeId":"n1","kind":"failed","count":2}])"),
       {failed}, true},
      {"a number too large in a key not listed", with(R"([{"noticeId":"n1","kind":"failed","x":[-1e999],"count":2}])"), {failed}, false},
      {"an id holding brackets and quotes", with(R"([{"noticeId":"]},{\"n","kind":"failed","count":2}])"), {{"]},{\"n", "failed", 2}}, false},
      {"file as an array, notices a map", "[1,[" + batch + "],[" + entry + "],{}]", {}, true},
      {"file as an array, a bad notice", "[1,[" + batch + "],[" + entry + R"(],[["n0","failed",-1],["n1","failed",2]]])", {failed}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto read = parse_journal_file(c.text);
    // No case may refuse the file, since a fault in the notices only empties them and sets
    // notices_lost.
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(read.value().notices, c.notices);
    EXPECT_EQ(read.value().notices_lost, c.lost);
    ASSERT_EQ(read.value().batches.size(), 1u);
    EXPECT_EQ(read.value().batches[0].done, 1u);
    ASSERT_EQ(read.value().entries.size(), 1u);
    // A SortedJson built from {{"id", "i"}} is an object with one key, the form the entry's item
    // must keep.
    EXPECT_EQ(read.value().entries[0].item, SortedJson({{"id", "i"}}));
    // Written back without what was left out.
    EXPECT_EQ(parse_journal_file(journal_file_text(read.value())).value().notices, c.notices);
  }
}

// "stored", "runId" and "pageId" are this program's own later keys: one that does not read is left
// out (the record settles as an earlier run's), never the record with it.
TEST(JournalFile, LaterRecordKeysThatDoNotReadAreLeftOut) {
  // Batch b's "stored" [1], numeric runId and numeric pageId all fail to read and are dropped.
  // Batch c's repeated runId and its pageId object with a repeated key are dropped, while its
  // stored list stays. The entry in array form loses runId 5 and keeps pageId.
  auto read = parse_journal_file(
      R"({"format":1,"batches":[{"batchId":"b","trayId":"t","planned":1,"startedAt":1,"stored":[1],"runId":7,"pageId":3},)"
      R"({"batchId":"c","trayId":"t","planned":1,"startedAt":1,"stored":["a.png"],"runId":"r1","runId":"r2","pageId":{"a":1,"a":2}}],)"
      R"("entries":[{"itemId":"i","trayId":"t","batchId":"b","item":null,"createdAt":1,"runId":["r1"],"pageId":null},)"
      R"(["j","t","b",null,null,2,5,"main:1"]]})");
  ASSERT_TRUE(read.ok()) << read.error();
  const auto& batches = read.value().batches;
  ASSERT_EQ(batches.size(), 2u);
  // The aggregate's fields run batchId, trayId, planned, done, startedAt, and the rest stay empty,
  // so this also shows that done defaults to 0.
  EXPECT_EQ(batches[0], (BatchRec{"b", "t", 1, 0, 1}));
  EXPECT_EQ(batches[1], (BatchRec{"c", "t", 1, 0, 1, {"a.png"}}));
  // A number too large to read is a value that does not read, in an array as in an object.
  auto too_large = parse_journal_file(
      R"({"format":1,"batches":[{"batchId":"b","trayId":"t","planned":1,"startedAt":1,"stored":["a.png",1e999],"runId":"r1"},)"
      R"(["c","t",1,0,1,["b.png"],-1e999,"main:1"]],"entries":[]})");
  ASSERT_TRUE(too_large.ok()) << too_large.error();
  // A too-large number inside "stored" drops the whole list, not just that element, while runId
  // "r1" is kept. Batch c's -1e999 runId is dropped and its page is kept.
  EXPECT_EQ(too_large.value().batches,
            (std::vector<BatchRec>{{"b", "t", 1, 0, 1, {}, "r1"}, {"c", "t", 1, 0, 1, {"b.png"}, "", "main:1"}}));
  const auto& entries = read.value().entries;
  ASSERT_EQ(entries.size(), 2u);
  // The first entry's runId array and null pageId are left out. The second, in array form, keeps
  // only the page.
  EXPECT_EQ(entries[0].run_id, "");
  EXPECT_EQ(entries[0].page_id, "");
  EXPECT_EQ(entries[1].run_id, "");
  EXPECT_EQ(entries[1].page_id, "main:1");
}

// The expected text pins the snapshot's key order: entries, batches, then the flag. The batch is
// written without stored, run or page because they are empty.
TEST(JournalSnapshot, ListsEntriesThenBatchesThenTheFlag) {
  JournalFile records;
  records.batches.push_back(BatchRec{"b", "t", 1, 0, 2});
  EXPECT_EQ(shell::to_json_text(journal_snapshot_json(records, true)),
            R"({"entries":[],"batches":[{"batchId":"b","trayId":"t","planned":1,"done":0,"startedAt":2}],"unreadable":true})");
}

}  // namespace
}  // namespace drop_journal
