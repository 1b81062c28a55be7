#include "shell/gtk/page_return.h"

#include <algorithm>

namespace shell::gtk {

namespace {

using std::chrono::milliseconds;

// `first`, doubled `times` times, at most `longest`. Doubling stops at the bound, long before it
// could overflow.
milliseconds doubled(milliseconds first, unsigned times, milliseconds longest) {
  milliseconds value = first;
  for (unsigned i = 0; i < times && value < longest; ++i) value *= 2;
  return std::min(value, longest);
}

}  // namespace

PageReturn::Plan PageReturn::ended(Clock::time_point now, bool shown) {
  // A page that never committed, or never drew in time, never lived, however long its load took.
  const bool quick = loaded_at_ && (stage_ < Stage::committed || stalled_ || now - *loaded_at_ < kQuickEnd);
  owed_ = true;
  quick_ends_ = quick ? quick_ends_ + 1 : 0;
  Plan plan;
  plan.quick_ends = quick_ends_;
  if (!may_load(shown)) {
    plan.step = Step::wait_for_show;
  } else if (!quick) {
    plan.step = Step::load_now;
  } else {
    plan.step = Step::wait;
    plan.pause = doubled(kFirstPause, quick_ends_ - 1, kLongestPause);
  }
  return plan;
}

PageReturn::Plan PageReturn::loading(Clock::time_point now) {
  owed_ = false;
  stalled_ = false;
  stage_ = Stage::asked;
  loaded_at_ = now;
  watched_since_ = now;
  Plan plan;
  plan.step = Step::wait;
  plan.pause = draw_within();
  plan.quick_ends = quick_ends_;
  plan.attempt = quick_ends_ + 1;
  return plan;
}

void PageReturn::advance(Stage stage) {
  // A stage is reached in order; a frame drawn before the commit is the old document's.
  if (!watching()) return;
  if (stage == Stage::drawn ? stage_ == Stage::committed : stage_ < stage) stage_ = stage;
}

PageReturn::Plan PageReturn::shown(Clock::time_point now) {
  Plan plan;
  plan.quick_ends = quick_ends_;
  if (owed_) {
    plan.step = Step::load_now;
  } else if (watching() && stage_ == Stage::committed) {
    watched_since_ = now;
    plan.step = Step::wait;
    plan.pause = draw_within();
  }
  return plan;
}

PageReturn::Plan PageReturn::due(Clock::time_point now, bool shown) {
  Plan plan;
  plan.quick_ends = quick_ends_;
  if (owed_) {
    plan.step = may_load(shown) ? Step::load_now : Step::wait_for_show;
    return plan;
  }
  // A committed document in a window that cannot draw waits until it can, which starts its time
  // again, unless the window waits for that document to show it.
  const bool waits_for_page = stage_ == Stage::committed && !shown && kept_for_page_;
  if (!watching() || (stage_ == Stage::committed && !shown && !waits_for_page)) return plan;
  const milliseconds within = draw_within();
  const auto waited = std::chrono::duration_cast<milliseconds>(now - watched_since_);
  if (waited < within) {
    plan.step = Step::wait;
    plan.pause = within - waited;
    return plan;
  }
  stalled_ = true;
  plan.step = Step::end_web_process;
  plan.stage = stage_;
  plan.had = within;
  plan.ask_page = waits_for_page;
  return plan;
}

PageReturn::Plan PageReturn::still_runs(Clock::time_point now) {
  Plan plan;
  plan.quick_ends = quick_ends_;
  if (!watching() || stage_ != Stage::committed) return plan;
  stalled_ = false;
  watched_since_ = now;
  plan.step = Step::wait;
  plan.pause = draw_within();
  return plan;
}

milliseconds PageReturn::draw_within() const { return doubled(kDrawWithin, quick_ends_, kLongestDrawWithin); }

}  // namespace shell::gtk
