// A window's page always comes back: at once after an end, after a pause that doubles with each
// quick end in a row up to a minute, or when the window can next draw; a load whose page has not
// drawn in time has its web process ended, which is an end like any other.

#include "shell/gtk/page_return.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace shell::gtk {

// Name a step and a stage in a failure's message.
static void PrintTo(PageReturn::Step step, std::ostream* out) {
  const char* names[] = {"nothing", "load_now", "wait", "wait_for_show", "end_web_process"};
  *out << names[static_cast<int>(step)];
}

static void PrintTo(PageReturn::Stage stage, std::ostream* out) {
  const char* names[] = {"asked", "started", "committed", "drawn"};
  *out << names[static_cast<int>(stage)];
}

namespace {

using Step = PageReturn::Step;
using Stage = PageReturn::Stage;

enum class What { end, due, show, load, start, commit, draw, keep_hidden, still_runs };

struct Event {
  What what;
  int at_ms;
  bool shown = true;
  // What the window is told to do and after how long; for a load, the time its page has to draw.
  Step step = Step::nothing;
  int pause_ms = 0;
  // A load's try.
  unsigned attempt = 0;
  // For an end of the web process: how far the load got, and whether the page is asked first.
  Stage stage = Stage::asked;
  bool ask_page = false;
};

struct Scenario {
  const char* name;
  std::vector<Event> events;
};

constexpr int kWithin = 30000;

Event end(int at_ms, Step step, int pause_ms = 0) { return {What::end, at_ms, true, step, pause_ms}; }
Event end_hidden(int at_ms, Step step = Step::wait_for_show, int pause_ms = 0) {
  return {What::end, at_ms, false, step, pause_ms};
}
// The window is kept hidden until its page shows it (`kept`), or no longer.
Event keep_hidden(int at_ms, bool kept) { return {What::keep_hidden, at_ms, kept}; }
Event load(int at_ms, unsigned attempt, int draw_within_ms = kWithin) {
  return {What::load, at_ms, true, Step::wait, draw_within_ms, attempt};
}
Event start(int at_ms) { return {What::start, at_ms}; }
Event commit(int at_ms) { return {What::commit, at_ms}; }
Event draw(int at_ms) { return {What::draw, at_ms}; }
Event show(int at_ms, Step step, int pause_ms = 0) { return {What::show, at_ms, true, step, pause_ms}; }
Event due(int at_ms, bool shown, Step step, int pause_ms = 0) { return {What::due, at_ms, shown, step, pause_ms}; }
// The load's time ran out: its web process is ended, having had `had_ms`.
Event overdue(int at_ms, bool shown, Stage stage, int had_ms = kWithin) {
  return {What::due, at_ms, shown, Step::end_web_process, had_ms, 0, stage};
}
// The load's time ran out in a window kept hidden for its page: the page is asked first.
Event overdue_asking(int at_ms, int had_ms = kWithin) {
  return {What::due, at_ms, false, Step::end_web_process, had_ms, 0, Stage::committed, true};
}
// The page asked answered.
Event still_runs(int at_ms, Step step, int pause_ms = 0) { return {What::still_runs, at_ms, true, step, pause_ms}; }

// Each end 5 s after its load drew waits twice as long as the one before, up to a minute, and each
// load has twice as long to draw, up to two minutes.
std::vector<Event> quick_ends_in_a_row() {
  std::vector<Event> events = {end(0, Step::load_now), load(0, 1), commit(100), draw(200)};
  const int pauses[] = {1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000, 60000};
  const int draw_within[] = {60000, 120000, 120000, 120000, 120000, 120000, 120000, 120000, 120000};
  int at = 0;
  for (unsigned i = 0; i < std::size(pauses); ++i) {
    at += 5000;
    events.push_back(end(at, Step::wait, pauses[i]));
    at += pauses[i];
    events.push_back(due(at, true, Step::load_now));
    events.push_back(load(at, i + 2, draw_within[i]));
    events.push_back(commit(at + 100));
    events.push_back(draw(at + 200));
  }
  return events;
}

// Plays `scenario`'s events on a fresh page return, each answer checked against the one expected.
void play(const Scenario& scenario) {
  SCOPED_TRACE(scenario.name);
  PageReturn pages;
  const auto origin = PageReturn::Clock::time_point{} + std::chrono::hours(1);
  for (std::size_t i = 0; i < scenario.events.size(); ++i) {
    const Event& event = scenario.events[i];
    SCOPED_TRACE("event " + std::to_string(i) + " at " + std::to_string(event.at_ms) + " ms");
    const auto now = origin + std::chrono::milliseconds(event.at_ms);
    PageReturn::Plan plan;
    switch (event.what) {
      case What::end:
        plan = pages.ended(now, event.shown);
        break;
      case What::due:
        plan = pages.due(now, event.shown);
        break;
      case What::show:
        plan = pages.shown(now);
        break;
      case What::still_runs:
        plan = pages.still_runs(now);
        break;
      case What::load:
        plan = pages.loading(now);
        EXPECT_EQ(plan.attempt, event.attempt);
        EXPECT_FALSE(pages.owed());
        EXPECT_TRUE(pages.loading());
        break;
      case What::start:
        pages.started();
        continue;
      case What::commit:
        pages.committed();
        EXPECT_FALSE(pages.loading());
        continue;
      case What::draw:
        pages.drawn();
        continue;
      case What::keep_hidden:
        pages.kept_hidden_for_page(event.shown);
        continue;
    }
    EXPECT_EQ(plan.step, event.step);
    if (plan.step == Step::end_web_process) {
      EXPECT_EQ(plan.stage, event.stage);
      EXPECT_EQ(plan.had.count(), event.pause_ms);
      EXPECT_EQ(plan.ask_page, event.ask_page);
    } else {
      EXPECT_EQ(plan.pause.count(), event.pause_ms);
    }
  }
}

TEST(PageReturn, EveryEndIsAnsweredWithALoad) {
  const Scenario scenarios[] = {
      {"an end of a page that lasted loads it at once",
       {end(0, Step::load_now), load(0, 1), start(100), commit(500), draw(600), end(60000, Step::load_now),
        load(60000, 1)}},
      {"quick ends in a row wait longer each time, up to a minute", quick_ends_in_a_row()},
      {"a page that lasts after quick ends starts over",
       {end(0, Step::load_now), load(0, 1), commit(100), end(4000, Step::wait, 1000), due(5000, true, Step::load_now),
        load(5000, 2, 60000), commit(5100), end(9000, Step::wait, 2000), due(11000, true, Step::load_now),
        load(11000, 3, 120000), commit(12000), end(21000, Step::load_now), load(21000, 1), commit(21100),
        end(22000, Step::wait, 1000)}},
      {"an end a quick end after the load is not quick",
       {end(0, Step::load_now), load(0, 1), commit(100), end(9999, Step::wait, 1000), due(10999, true, Step::load_now),
        load(10999, 2, 60000), commit(11000), end(20999, Step::load_now)}},
      {"an end before the load committed is quick, however late",
       {end(0, Step::load_now), load(0, 1), start(100), end(25000, Step::wait, 1000)}},
      {"a hidden window's page waits for the window's next show, however quick "
       "its end",
       {end_hidden(0), show(3000, Step::load_now), load(3000, 1), commit(3500), end_hidden(4000),
        show(4500, Step::load_now), load(4500, 2, 60000), show(4600, Step::nothing)}},
      {"a window hidden during the pause loads its page when next shown",
       {end(0, Step::load_now), load(0, 1), commit(100), end(2000, Step::wait, 1000),
        due(3000, false, Step::wait_for_show), show(90000, Step::load_now), load(90000, 2, 60000)}},
      {"a window shown during the pause loads at once, and the pause's end "
       "then does nothing",
       {end(0, Step::load_now), load(0, 1), commit(100), end(1000, Step::wait, 1000), show(1600, Step::load_now),
        load(1600, 2, 60000), start(1700), commit(1800), draw(1900), due(2000, true, Step::nothing)}},
  };
  for (const auto& scenario : scenarios) play(scenario);
}

// A window created hidden is shown by its page (the panel once it is ready); an end before then
// must not leave it waiting for a show that only the lost page would make.
TEST(PageReturn, AWindowKeptHiddenForItsPageIsOwedItsPage) {
  const Scenario scenarios[] = {
      {"its first page ended before it committed loads again after the pause",
       {keep_hidden(0, true), load(0, 1), start(100), end_hidden(2000, Step::wait, 1000),
        due(3000, false, Step::load_now), load(3000, 2, 60000)}},
      {"a page that lasted loads again at once",
       {keep_hidden(0, true), load(0, 1), commit(100), end_hidden(20000, Step::load_now), load(20000, 1)}},
      {"its committed page that has not shown it in time is asked, and has its time again while it "
       "runs",
       {keep_hidden(0, true), load(0, 1), commit(100), due(29999, false, Step::wait, 1), overdue_asking(30000),
        still_runs(31000, Step::wait, kWithin), overdue_asking(61000), end_hidden(71000, Step::wait, 1000),
        due(72000, false, Step::load_now), load(72000, 2, 60000)}},
      {"its committed page that shows it in time draws in the time from the show",
       {keep_hidden(0, true), load(0, 1), commit(100), show(20000, Step::wait, kWithin), draw(20100),
        due(50000, true, Step::nothing)}},
      {"an answer that comes after the page ended changes nothing",
       {keep_hidden(0, true), load(0, 1), commit(100), overdue_asking(30000), end_hidden(30500, Step::wait, 1000),
        still_runs(31000, Step::nothing), due(31500, false, Step::load_now)}},
      {"once its page has shown it, hiding it puts it away",
       {keep_hidden(0, true), load(0, 1), commit(100), show(500, Step::wait, kWithin), draw(600),
        keep_hidden(600, false), end_hidden(60000), due(61000, false, Step::wait_for_show),
        show(90000, Step::load_now)}},
  };
  for (const auto& scenario : scenarios) play(scenario);
}

TEST(PageReturn, ALoadWhosePageHasNotDrawnInTimeHasItsWebProcessEnded) {
  const Scenario scenarios[] = {
      {"a load that never reaches a web process",
       {end(0, Step::load_now), load(0, 1), due(29999, true, Step::wait, 1), overdue(30000, true, Stage::asked),
        end(30000, Step::wait, 1000), due(31000, true, Step::load_now), load(31000, 2, 60000), start(31100),
        commit(31200), draw(31300), due(91000, true, Step::nothing)}},
      {"a load that starts and never commits",
       {end(0, Step::load_now), load(0, 1), start(100), due(20000, true, Step::wait, 10000),
        overdue(30000, true, Stage::started), end(30000, Step::wait, 1000)}},
      {"a document that commits and never draws, its end quick although it "
       "committed long before",
       {end(0, Step::load_now), load(0, 1), start(100), commit(500), overdue(30000, true, Stage::committed),
        end(30010, Step::wait, 1000), due(31010, true, Step::load_now), load(31010, 2, 60000), start(31100),
        commit(31200), overdue(91010, true, Stage::committed, 60000), end(91010, Step::wait, 2000)}},
      {"a document that draws in time is not ended, and its end much later is "
       "not quick",
       {end(0, Step::load_now), load(0, 1), start(100), commit(500), draw(29999), due(30000, true, Step::nothing),
        end(600000, Step::load_now)}},
      {"a frame before the commit is the old document's",
       {end(0, Step::load_now), load(0, 1), start(100), draw(200), commit(300),
        overdue(30000, true, Stage::committed)}},
      {"a window's first load is watched too",
       {load(0, 1), start(100), commit(200), overdue(30000, true, Stage::committed), end(30000, Step::wait, 1000)}},
      {"a hidden window's document gets its whole time from the window's show",
       {load(0, 1), start(100), commit(200), due(30000, false, Step::nothing), show(90000, Step::wait, kWithin),
        due(119999, true, Step::wait, 1), overdue(120000, true, Stage::committed)}},
      {"a hidden window's document that draws once shown is not ended",
       {load(0, 1), start(100), commit(200), due(30000, false, Step::nothing), show(90000, Step::wait, kWithin),
        draw(90100), due(120000, true, Step::nothing)}},
      {"a hidden window's load still has to commit",
       {end(0, Step::load_now), load(0, 1), start(100), overdue(30000, false, Stage::started), end_hidden(30000),
        show(40000, Step::load_now), load(40000, 2, 60000)}},
      {"a window hidden and shown again before its document drew has its time "
       "from the show",
       {load(0, 1), start(100), commit(200), show(20000, Step::wait, kWithin), due(30000, true, Step::wait, 20000),
        overdue(50000, true, Stage::committed)}},
  };
  for (const auto& scenario : scenarios) play(scenario);
}

}  // namespace
}  // namespace shell::gtk
