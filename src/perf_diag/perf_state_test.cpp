// Proves the `perf_log` command: its arguments are read with the command bridge's error texts and
// a lone surrogate escape in a page line is taken, not refused; lines are cleaned to one log line
// of at most 400 characters; at most 40 lines a call are written and the rest counted; and a call
// after a reported renderer silence writes the renderer-back line once, before its own lines.

#include "perf_diag/perf_state.h"

#include <gtest/gtest.h>

#include <variant>

#include "perf_diag/log_test_support.h"
#include "shell/command.h"

namespace perf_diag {
namespace {

using namespace std::chrono_literals;
using testing_support::FakeClock;
using testing_support::TempLogFolder;

// Builds the long multi-byte inputs below; for example, 400 copies of a three-byte character make
// 1200 bytes.
std::string repeat(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// The arguments of a page's request body as the command gets them: taken by the command bridge,
// then by the `perf_log` reader.
base::Result<PerfLogArgs> read_perf_log_body(std::string_view text) {
  shell::RawBody body{{text.begin(), text.end()}, {{"content-type", "application/json"}}};
  shell::ByteBudget budget(shell::kCommandBodiesInFlightLimit);
  auto share = budget.take(text.size());
  // Goes through the same bridge step a real request takes, so its JSON parsing and its errors
  // come first; TRY returns such an error before the perf_log reader runs.
  const shell::CommandPayload payload = TRY(shell::command_payload("perf_log", std::move(body), {}, *share));
  // get_if yields null when the payload is not JSON, and the reader answers that with its
  // bytes-payload error.
  return read_perf_log_args(std::get_if<shell::Json>(&payload));
}

TEST(SanitizeLogLine, CleansControlCharactersAndCutsAt400Characters) {
  const std::string korean_400 = repeat("\xED\x95\x9C", 400);  // U+D55C, three bytes each
  struct Case {
    const char* what;
    std::string input;
    std::string expected;
  };
  // The 400 three-byte characters are 1200 bytes but are kept whole, so the cap counts scalar
  // values, not bytes; the four-byte case shows the same for 401 of them.
  const Case cases[] = {
      {"plain text", "tray-put ms=12", "tray-put ms=12"},
      {"empty", "", ""},
      {"tab, carriage return, line feed", "a\tb\rc\nd", "a b c d"},
      {"NUL and unit separator", std::string("a\0b\x1F", 4), "a b "},
      {"DEL", "a\x7F" "b", "a b"},
      {"U+0085 and U+009F", "a\xC2\x85" "b\xC2\x9F", "a b "},
      {"U+00A0 and U+2028 kept", "a\xC2\xA0" "b\xE2\x80\xA8", "a\xC2\xA0" "b\xE2\x80\xA8"},
      {"500 ASCII characters", std::string(500, 'x'), std::string(400, 'x')},
      {"400 three-byte characters kept whole", korean_400, korean_400},
      {"401 three-byte characters", korean_400 + "\xED\x95\x9C", korean_400},
      {"four-byte character counts once", repeat("\xF0\x9F\x98\x80", 401),
       repeat("\xF0\x9F\x98\x80", 400)},
      {"invalid byte", "a\xFF" "b", "a\xEF\xBF\xBD" "b"},
  };
  for (const auto& c : cases) EXPECT_EQ(sanitize_log_line(c.input), c.expected) << c.what;
}

TEST(PerfLogArgs, TakesLoneSurrogateEscapesAsReplacementCharacters) {
  // Two lone surrogate escapes, one at the end of a line and one at its start, and a valid pair
  // that must still combine into one four-byte character.
  const auto args = read_perf_log_body(
      R"({"lines":["err=abc\ud83d","\udc00x","pair=\ud83d\ude00"],"visible":true})");
  ASSERT_TRUE(args.ok()) << args.error();
  EXPECT_EQ(args.value().lines, (std::vector<std::string>{"err=abc\xEF\xBF\xBD",
                                                           "\xEF\xBF\xBDx",
                                                           "pair=\xF0\x9F\x98\x80"}));
  EXPECT_TRUE(args.value().visible);

  // The folder is made after reading, so only perf_log writes into it; the null state skips the
  // contact note but not the lines.
  TempLogFolder folder;
  ASSERT_TRUE(perf_log(nullptr, args.value()).ok());
  // U+FFFD is a valid character, so sanitize_log_line keeps it as it is.
  EXPECT_EQ(folder.perf_messages()[0], "js err=abc\xEF\xBF\xBD");
}

TEST(PerfLogArgs, RefusesMissingAndMistypedArgumentsWithTheBridgeTexts) {
  struct Case {
    const char* body;
    const char* error;
  };
  // Each text is matched exactly as the bridge words it, and `lines` is read before `visible`.
  const Case cases[] = {
      {R"({"visible":true})", "command perf_log missing required key lines"},
      {R"({"lines":[]})", "command perf_log missing required key visible"},
      {R"({"lines":"x","visible":true})",
       "invalid args `lines` for command `perf_log`: invalid type: string \"x\", expected a "
       "sequence"},
      {R"({"lines":["a",1],"visible":true})",
       "invalid args `lines` for command `perf_log`: invalid type: integer `1`, expected a "
       "string"},
      {R"({"lines":null,"visible":true})",
       "invalid args `lines` for command `perf_log`: invalid type: null, expected a sequence"},
      {R"({"lines":[],"visible":"yes"})",
       "invalid args `visible` for command `perf_log`: invalid type: string \"yes\", expected a "
       "boolean"},
      // The first failing argument decides.
      {R"({"lines":7})",
       "invalid args `lines` for command `perf_log`: invalid type: integer `7`, expected a "
       "sequence"},
  };
  for (const auto& c : cases) {
    const auto args = read_perf_log_body(c.body);
    ASSERT_FALSE(args.ok()) << c.body;
    EXPECT_EQ(args.error(), c.error) << c.body;
  }
  // A duplicated key is refused, but its error text is not pinned here.
  EXPECT_FALSE(read_perf_log_body(R"({"lines":[],"lines":["x"],"visible":true})").ok());
  // A null argument object stands for a bytes payload.
  const auto bytes = read_perf_log_args(nullptr);
  ASSERT_FALSE(bytes.ok());
  EXPECT_EQ(bytes.error(),
            "command perf_log expected a value for key lines but the IPC call used a bytes payload");
}

TEST(PerfLog, WritesAtMostFortyLinesAndCountsTheRest) {
  // 40 is the cap and writes no count line; 41 and 45 add `js dropped lines=1` and `js dropped
  // lines=5`. Each round has its own folder, so it reads only its own lines.
  for (const std::size_t count : {40u, 41u, 45u}) {
    TempLogFolder folder;
    PerfLogArgs args;
    for (std::size_t i = 0; i < count; ++i) args.lines.push_back("n=" + std::to_string(i));
    args.visible = true;

    const auto answer = perf_log(nullptr, args);
    ASSERT_TRUE(answer.ok());
    EXPECT_TRUE(answer.value().is_null());

    std::vector<std::string> expected;
    for (std::size_t i = 0; i < 40; ++i) expected.push_back("js n=" + std::to_string(i));
    if (count > 40) expected.push_back("js dropped lines=" + std::to_string(count - 40));
    EXPECT_EQ(folder.perf_messages(), expected) << count << " lines";
  }
}

TEST(PerfLog, ReportsTheRendererBackOnceAfterASilence) {
  TempLogFolder folder;
  FakeClock clock;
  PerfState state(clock.source());

  // The first call finds no silence mark, so it writes only its own line.
  ASSERT_TRUE(perf_log(&state, {{"first"}, true}).ok());
  const Instant first_contact = clock.now;
  clock.advance(6'500ms);
  // The session monitor's silence report marks the silence from the last contact.
  state.with_fields([](PerfFields& fields) {
    fields.renderer_silent_since = fields.last_renderer_contact;
  });
  // The silence is measured from the first contact: 6500 + 2750 = 9250 ms, the figure the late
  // call writes.
  clock.advance(2'750ms);

  ASSERT_TRUE(perf_log(&state, {{"late"}, true}).ok());
  // The late call cleared the mark, so this one writes no second renderer-back line.
  ASSERT_TRUE(perf_log(&state, {{"next"}, true}).ok());
  EXPECT_EQ(folder.perf_messages(),
            (std::vector<std::string>{"js first", "renderer-back silent_ms=9250", "js late",
                                      "js next"}));
  state.with_fields([&](PerfFields& fields) {
    EXPECT_FALSE(fields.renderer_silent_since.has_value());
    // The late call moved the contact time to its own time, 9250 ms after the first.
    EXPECT_EQ(fields.last_renderer_contact, first_contact + 9'250ms);
  });
}

TEST(PerfLog, AnEmptyHiddenCallWritesNothingButCountsAsContact) {
  TempLogFolder folder;
  FakeClock clock;
  PerfState state(clock.source());
  ASSERT_TRUE(perf_log(&state, {{}, true}).ok());
  clock.advance(2s);

  // An empty hidden call still stamps the contact time and the visibility.
  ASSERT_TRUE(perf_log(&state, {{}, false}).ok());
  // Neither call had a line to write, so the test expects no perf.log at all.
  EXPECT_FALSE(std::filesystem::exists(folder.logs() / "perf.log"));
  state.with_fields([&](PerfFields& fields) {
    EXPECT_EQ(fields.last_renderer_contact, clock.now);
    EXPECT_FALSE(fields.renderer_visible);
  });
}

}  // namespace
}  // namespace perf_diag
