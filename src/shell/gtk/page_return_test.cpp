// A window's page always comes back: at once after an end, after a pause that doubles with each
// quick end in a row up to a minute, or when the window is next shown; a load that never reaches
// a web process is an end of its own.

#include "shell/gtk/page_return.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace shell::gtk {

// Names a step in a failure's message.
static void PrintTo(PageReturn::Step step, std::ostream* out) {
  const char* names[] = {"nothing", "load_now", "wait", "wait_for_show"};
  *out << names[static_cast<int>(step)];
}

namespace {

using Step = PageReturn::Step;

enum class What { end, due, show, load, start, commit, stall };

struct Event {
  What what;
  int at_ms;
  bool shown = true;
  // What the window is told to do; for a load, the wait before its start is looked at.
  Step step = Step::nothing;
  int pause_ms = 0;
  // A load's try; a stall's answer (1: stalled).
  unsigned number = 0;
};

struct Scenario {
  const char* name;
  std::vector<Event> events;
};

Event end(int at_ms, Step step, int pause_ms = 0) { return {What::end, at_ms, true, step, pause_ms}; }
Event end_hidden(int at_ms) { return {What::end, at_ms, false, Step::wait_for_show}; }
Event load(int at_ms, unsigned attempt, int start_within_ms) {
  return {What::load, at_ms, true, Step::wait, start_within_ms, attempt};
}
Event start(int at_ms) { return {What::start, at_ms}; }
Event commit(int at_ms) { return {What::commit, at_ms}; }
Event show(int at_ms, Step step) { return {What::show, at_ms, true, step}; }
Event due(int at_ms, bool shown, Step step) { return {What::due, at_ms, shown, step}; }
Event stall(int at_ms, bool stalled) { return {What::stall, at_ms, true, Step::nothing, 0, stalled ? 1u : 0u}; }

// Each end 5 s after its load committed waits twice as long as the one before, up to a minute,
// and each load has twice as long to start, up to 80 s.
std::vector<Event> quick_ends_in_a_row() {
  std::vector<Event> events = {end(0, Step::load_now), load(0, 1, 10000), commit(100)};
  const int pauses[] = {1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000, 60000};
  const int start_within[] = {20000, 40000, 80000, 80000, 80000, 80000, 80000, 80000, 80000};
  int at = 0;
  for (unsigned i = 0; i < std::size(pauses); ++i) {
    at += 5000;
    events.push_back(end(at, Step::wait, pauses[i]));
    at += pauses[i];
    events.push_back(due(at, true, Step::load_now));
    events.push_back(load(at, i + 2, start_within[i]));
    events.push_back(commit(at + 100));
  }
  return events;
}

TEST(PageReturn, EveryEndIsAnsweredWithALoad) {
  const Scenario scenarios[] = {
      {"an end of a page that lasted loads it at once",
       {end(0, Step::load_now), load(0, 1, 10000), start(100), commit(500), end(60000, Step::load_now),
        load(60000, 1, 10000)}},
      {"quick ends in a row wait longer each time, up to a minute", quick_ends_in_a_row()},
      {"a page that lasts after quick ends starts over",
       {end(0, Step::load_now), load(0, 1, 10000), commit(100), end(4000, Step::wait, 1000),
        due(5000, true, Step::load_now), load(5000, 2, 20000), commit(5100), end(9000, Step::wait, 2000),
        due(11000, true, Step::load_now), load(11000, 3, 40000), commit(12000), end(21000, Step::load_now),
        load(21000, 1, 10000), commit(21100), end(22000, Step::wait, 1000)}},
      {"an end a quick end after the load is not quick",
       {end(0, Step::load_now), load(0, 1, 10000), commit(100), end(9999, Step::wait, 1000),
        due(10999, true, Step::load_now), load(10999, 2, 20000), commit(11000), end(20999, Step::load_now)}},
      {"an end before the load committed is quick, however late",
       {end(0, Step::load_now), load(0, 1, 10000), start(100), end(30000, Step::wait, 1000)}},
      {"a hidden window's page waits for the window's next show, however quick its end",
       {end_hidden(0), show(3000, Step::load_now), load(3000, 1, 10000), commit(3500), end_hidden(4000),
        show(4500, Step::load_now), load(4500, 2, 20000), show(4600, Step::nothing)}},
      {"a window hidden during the pause loads its page when next shown",
       {end(0, Step::load_now), load(0, 1, 10000), commit(100), end(2000, Step::wait, 1000),
        due(3000, false, Step::wait_for_show), show(90000, Step::load_now), load(90000, 2, 20000)}},
      {"a window shown during the pause loads at once, and the pause's end then does nothing",
       {end(0, Step::load_now), load(0, 1, 10000), commit(100), end(1000, Step::wait, 1000),
        show(1600, Step::load_now), load(1600, 2, 20000), due(2000, true, Step::nothing)}},
      {"a load that never reaches a web process is an end of its own",
       {end(0, Step::load_now), load(0, 1, 10000), stall(9999, false), stall(10000, true),
        end(10000, Step::wait, 1000), due(11000, true, Step::load_now), load(11000, 2, 20000), start(11100),
        stall(60000, false)}},
  };
  for (const auto& scenario : scenarios) {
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
          plan = pages.due(event.shown);
          break;
        case What::show:
          plan = pages.shown();
          break;
        case What::load:
          plan = pages.loading(now);
          EXPECT_EQ(plan.attempt, event.number);
          EXPECT_FALSE(pages.owed());
          break;
        case What::start:
          pages.started();
          continue;
        case What::commit:
          pages.committed();
          EXPECT_FALSE(pages.loading());
          continue;
        case What::stall:
          EXPECT_EQ(pages.stalled(now), event.number == 1);
          continue;
      }
      EXPECT_EQ(plan.step, event.step);
      EXPECT_EQ(plan.pause.count(), event.pause_ms);
    }
  }
}

}  // namespace
}  // namespace shell::gtk
