#include "shell/gtk/page_return.h"

#include <algorithm>

namespace shell::gtk {

PageReturn::Plan PageReturn::ended(Clock::time_point now, bool shown) {
  owed_ = true;
  loading_since_.reset();
  const bool quick = loaded_at_ && now - *loaded_at_ < kQuickEnd;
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
  // Doubling stops at the bound, long before the shift could overflow.
  std::chrono::milliseconds pause = kFirstPause;
  for (unsigned i = 1; i < quick_ends_ && pause < kLongestPause; ++i) pause *= 2;
  plan.step = Step::wait;
  plan.pause = std::min(pause, kLongestPause);
  return plan;
}

PageReturn::Plan PageReturn::pause_over(bool shown) const {
  Plan plan;
  plan.quick_ends = quick_ends_;
  if (owed_) plan.step = shown ? Step::load_now : Step::wait_for_show;
  return plan;
}

PageReturn::Plan PageReturn::shown(Clock::time_point now) const {
  Plan plan;
  plan.quick_ends = quick_ends_;
  if (owed_ || (loading_since_ && now - *loading_since_ >= kQuickEnd)) plan.step = Step::load_now;
  return plan;
}

unsigned PageReturn::loading(Clock::time_point now) {
  owed_ = false;
  loaded_at_ = now;
  loading_since_ = now;
  return quick_ends_ + 1;
}

}  // namespace shell::gtk
