#pragma once
// When a window's page comes back after it ended (its web process gone, a load of it again that
// failed, or one that never reached a web process). A window is never left without its page: each
// end is answered with a load, at once, or after a pause when the page ended soon after it was
// loaded again (a page that crashes its web process, a machine short of memory), or when the
// window is next shown, so that an end shows no window the user put away (a page starts by
// showing its window). The pause doubles with each such quick end in a row, up to a minute; a page
// that lasted starts over. Showing the window loads a page still owed at once. No GTK here: the
// window reports what happens and carries out the answers, and the clock is passed in.

#include <chrono>
#include <optional>

namespace shell::gtk {

class PageReturn {
 public:
  using Clock = std::chrono::steady_clock;
  // An end this soon after a load, or before the load committed, is quick.
  static constexpr std::chrono::seconds kQuickEnd{10};
  static constexpr std::chrono::milliseconds kFirstPause{1000};
  static constexpr std::chrono::milliseconds kLongestPause{60000};
  // A load that has not reached a web process by then is taken as an end, since no signal would
  // ever bring the page back if it never does (a web process that hangs as it starts). Doubles
  // with each quick end in a row, so that a slow machine's start is not cut short each time.
  static constexpr std::chrono::seconds kStartWithin{10};
  static constexpr std::chrono::seconds kLongestStartWithin{80};

  enum class Step {
    nothing,
    load_now,
    // Call due() after `pause`.
    wait,
    // Load when the window is next shown.
    wait_for_show,
  };
  struct Plan {
    Step step = Step::nothing;
    std::chrono::milliseconds pause{0};
    // Quick ends in a row, the last one included.
    unsigned quick_ends = 0;
    // The load's try since the page last lasted (loading()).
    unsigned attempt = 0;
  };

  // The page ended at `now`; `shown`: its window is on screen.
  Plan ended(Clock::time_point now, bool shown);
  // The window loads its page again at `now`: answers when to see whether the load has started.
  Plan loading(Clock::time_point now);
  // The load reached a web process.
  void started() { started_ = true; }
  // The load committed its document.
  void committed();
  // The window was shown: a page still owed loads at once.
  Plan shown() const;
  // The wait of the last plan is over: a page still owed loads (when the window is shown).
  Plan due(bool shown) const;
  // The load has not reached a web process in time: it is an end of its own.
  bool stalled(Clock::time_point now) const;
  // A load of the page again has started and not yet committed.
  bool loading() const { return loading_since_.has_value(); }
  // The page has ended and no load of it has started since.
  bool owed() const { return owed_; }

 private:
  std::chrono::milliseconds start_within() const;

  bool owed_ = false;
  bool started_ = false;
  bool committed_ = false;
  unsigned quick_ends_ = 0;
  std::optional<Clock::time_point> loaded_at_;
  std::optional<Clock::time_point> loading_since_;
};

}  // namespace shell::gtk
