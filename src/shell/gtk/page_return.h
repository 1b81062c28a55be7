#pragma once
// When a window's page comes back after it ended (its web process gone, or a load of it again
// failed). A window is never left without its page: each end is answered with a load, at once, or
// after a pause when the page ended soon after it was loaded again (a page that crashes its web
// process, a machine short of memory), or when the window is next shown, so that an end shows no
// window the user put away (a page starts by showing its window). The pause doubles with each end
// in a row that comes soon after a load, up to a minute; a page that lasted starts over. Showing
// the window loads a page that is still owed at once. No GTK here: the window reports what happens
// and carries out the answers, and the clock is passed in.

#include <chrono>
#include <optional>

namespace shell::gtk {

class PageReturn {
 public:
  using Clock = std::chrono::steady_clock;
  // An end this soon after a load counts as quick.
  static constexpr std::chrono::seconds kQuickEnd{10};
  static constexpr std::chrono::milliseconds kFirstPause{1000};
  static constexpr std::chrono::milliseconds kLongestPause{60000};

  enum class Step {
    nothing,
    load_now,
    // Call pause_over() after `pause`.
    wait,
    // Load when the window is next shown.
    wait_for_show,
  };
  struct Plan {
    Step step = Step::nothing;
    std::chrono::milliseconds pause{0};
    // Quick ends in a row, this one included.
    unsigned quick_ends = 0;
  };

  // The page ended at `now`; `shown`: its window is on screen.
  Plan ended(Clock::time_point now, bool shown);
  // The pause of the last `wait` is over.
  Plan pause_over(bool shown) const;
  // The window was shown at `now`: a page still owed loads at once, and so does one whose load
  // has not committed for longer than a quick end.
  Plan shown(Clock::time_point now) const;
  // The window loads its page again at `now`; answers the try's number since the page last lasted.
  unsigned loading(Clock::time_point now);
  // The page loading again has committed its document.
  void committed() { loading_since_.reset(); }
  // A load of the page again has started and not yet committed.
  bool loading() const { return loading_since_.has_value(); }
  // The page has ended and no load of it has started since.
  bool owed() const { return owed_; }

 private:
  bool owed_ = false;
  unsigned quick_ends_ = 0;
  std::optional<Clock::time_point> loaded_at_;
  std::optional<Clock::time_point> loading_since_;
};

}  // namespace shell::gtk
