// A window's page always comes back: at once after an end, after a pause that doubles with each
// quick end in a row up to a minute, or when the window is next shown.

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

enum class What { end, pause_over, show, load, commit };

struct Event {
  What what;
  int at_ms;
  bool shown = true;
  // What the window is told to do (end, pause_over, show), or the try's number (load).
  Step step = Step::nothing;
  int pause_ms = 0;
  unsigned try_number = 0;
};

struct Scenario {
  const char* name;
  std::vector<Event> events;
};

Event end(int at_ms, Step step, int pause_ms = 0) { return {What::end, at_ms, true, step, pause_ms}; }
Event end_hidden(int at_ms) { return {What::end, at_ms, false, Step::wait_for_show}; }
Event load(int at_ms, unsigned try_number) { return {What::load, at_ms, true, Step::nothing, 0, try_number}; }
Event commit(int at_ms) { return {What::commit, at_ms}; }
Event show(int at_ms, Step step) { return {What::show, at_ms, true, step}; }
Event pause_over(int at_ms, bool shown, Step step) { return {What::pause_over, at_ms, shown, step}; }

// Each quick end at 5 s after its load waits twice as long as the one before, up to a minute.
std::vector<Event> quick_ends_in_a_row() {
  std::vector<Event> events = {end(0, Step::load_now), load(0, 1)};
  const int pauses[] = {1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000, 60000};
  int at = 0;
  unsigned try_number = 2;
  for (int pause : pauses) {
    at += 5000;
    events.push_back(end(at, Step::wait, pause));
    at += pause;
    events.push_back(pause_over(at, true, Step::load_now));
    events.push_back(load(at, try_number++));
  }
  return events;
}

TEST(PageReturn, EveryEndIsAnsweredWithALoad) {
  const Scenario scenarios[] = {
      {"an end of a page that lasted loads it at once", {end(0, Step::load_now), load(0, 1), commit(500),
                                                          end(60000, Step::load_now), load(60000, 1)}},
      {"quick ends in a row wait longer each time, up to a minute", quick_ends_in_a_row()},
      {"a page that lasts after quick ends starts over",
       {end(0, Step::load_now), load(0, 1), end(4000, Step::wait, 1000), pause_over(5000, true, Step::load_now),
        load(5000, 2), end(9000, Step::wait, 2000), pause_over(11000, true, Step::load_now), load(11000, 3),
        commit(12000), end(21000, Step::load_now), load(21000, 1), end(22000, Step::wait, 1000)}},
      {"an end counts as quick until the load is a quick end old",
       {end(0, Step::load_now), load(0, 1), end(9999, Step::wait, 1000), pause_over(10999, true, Step::load_now),
        load(10999, 2), end(20999, Step::load_now)}},
      {"a hidden window's page waits for the window's next show, however quick its end",
       {end_hidden(0), show(3000, Step::load_now), load(3000, 1), end_hidden(4000), show(4500, Step::load_now),
        load(4500, 2), show(4600, Step::nothing)}},
      {"a window hidden during the pause loads its page when next shown",
       {end(0, Step::load_now), load(0, 1), end(2000, Step::wait, 1000), pause_over(3000, false, Step::wait_for_show),
        show(90000, Step::load_now), load(90000, 2)}},
      {"a window shown during the pause loads at once, and the pause's end then does nothing",
       {end(0, Step::load_now), load(0, 1), end(1000, Step::wait, 1000), show(1600, Step::load_now), load(1600, 2),
        pause_over(2000, true, Step::nothing)}},
      {"a load that never commits is tried again when the window is shown a quick end later",
       {end(0, Step::load_now), load(0, 1), show(9999, Step::nothing), show(10000, Step::load_now), load(10000, 1),
        commit(10500), show(30000, Step::nothing)}},
  };
  for (const auto& scenario : scenarios) {
    SCOPED_TRACE(scenario.name);
    PageReturn pages;
    const auto start = PageReturn::Clock::time_point{} + std::chrono::hours(1);
    for (std::size_t i = 0; i < scenario.events.size(); ++i) {
      const Event& event = scenario.events[i];
      SCOPED_TRACE("event " + std::to_string(i) + " at " + std::to_string(event.at_ms) + " ms");
      const auto now = start + std::chrono::milliseconds(event.at_ms);
      PageReturn::Plan plan;
      switch (event.what) {
        case What::end:
          plan = pages.ended(now, event.shown);
          break;
        case What::pause_over:
          plan = pages.pause_over(event.shown);
          break;
        case What::show:
          plan = pages.shown(now);
          break;
        case What::load:
          EXPECT_EQ(pages.loading(now), event.try_number);
          EXPECT_FALSE(pages.owed());
          continue;
        case What::commit:
          pages.committed();
          EXPECT_FALSE(pages.loading());
          continue;
      }
      EXPECT_EQ(plan.step, event.step);
      EXPECT_EQ(plan.pause.count(), event.pause_ms);
    }
  }
}

}  // namespace
}  // namespace shell::gtk
