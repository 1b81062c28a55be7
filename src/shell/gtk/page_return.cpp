#include "shell/gtk/page_return.h"

#include <algorithm>

namespace shell::gtk {

PageReturn::Plan PageReturn::ended(Clock::time_point now, bool shown) {
  owed_ = true;
  loading_since_.reset();
  // A page that never committed never lived, however long its load took.
  const bool quick = loaded_at_ && (!committed_ || now - *loaded_at_ < kQuickEnd);
  quick_ends_ = quick ? quick_ends_ + 1 : 0;
  Plan plan;
  plan.quick_ends = quick_ends_;
  if (!shown) {
    plan.step = Step::wait_for_show;
    return plan;
  }
  if (!quick) {
    plan.step = Step::load_now;
    return plan;
  }
  // Doubling stops at the bound, long before it could overflow.
  std::chrono::milliseconds pause = kFirstPause;
  for (unsigned i = 1; i < quick_ends_ && pause < kLongestPause; ++i) pause *= 2;
  plan.step = Step::wait;
  plan.pause = std::min(pause, kLongestPause);
  return plan;
}

PageReturn::Plan PageReturn::loading(Clock::time_point now) {
  owed_ = false;
  started_ = false;
  committed_ = false;
  loaded_at_ = now;
  loading_since_ = now;
  Plan plan;
  plan.step = Step::wait;
  plan.pause = start_within();
  plan.quick_ends = quick_ends_;
  plan.attempt = quick_ends_ + 1;
  return plan;
}

void PageReturn::committed() {
  started_ = true;
  committed_ = true;
  loading_since_.reset();
}

PageReturn::Plan PageReturn::shown() const {
  Plan plan;
  plan.quick_ends = quick_ends_;
  if (owed_) plan.step = Step::load_now;
  return plan;
}

PageReturn::Plan PageReturn::due(bool shown) const {
  Plan plan;
  plan.quick_ends = quick_ends_;
  if (owed_) plan.step = shown ? Step::load_now : Step::wait_for_show;
  return plan;
}

bool PageReturn::stalled(Clock::time_point now) const {
  return loading_since_ && !started_ && now - *loading_since_ >= start_within();
}

std::chrono::milliseconds PageReturn::start_within() const {
  std::chrono::milliseconds within = kStartWithin;
  for (unsigned i = 0; i < quick_ends_ && within < kLongestStartWithin; ++i) within *= 2;
  return std::min<std::chrono::milliseconds>(within, kLongestStartWithin);
}

}  // namespace shell::gtk
