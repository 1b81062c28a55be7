#pragma once
// When a window's page comes back after it ended (its web process gone, or a load of it that failed
// or stalled). A window is never left without its page: each end is answered with a load, at once,
// or after a pause when the page ended soon after it was loaded (a page that crashes its web
// process, a machine short of memory), or when the window can next draw, so that an end shows no
// window the user put away (a page starts by showing its window). A window that is kept hidden
// until its page shows it has not been put away: it is owed its page, so it loads as a shown one
// does. The pause doubles with each such quick end in a row, up to a minute; a page that lasted
// starts over. A window that comes to be able to draw loads a page still owed at once.
//
// Every load the window makes is watched until its page has drawn: one that has not drawn in time
// (its web process never took the load, never committed it, or never drew the document) has its web
// process ended, and that end brings the page back like any other. A window that cannot draw
// (hidden, minimized, on another desktop) draws no frames, so a committed document's time starts
// again once it can; but a window kept hidden for its page waits for that page alone, so its
// committed document that has not shown it in time is asked whether it still runs, and has its
// time again each time it does, without end. No GTK here: the window reports what happens and
// carries out the answers, and the clock is passed in.

#include <chrono>
#include <optional>

namespace shell::gtk {

class PageReturn {
 public:
  using Clock = std::chrono::steady_clock;
  // An end this soon after a load, before the load committed, or of a load that stalled, is quick.
  static constexpr std::chrono::seconds kQuickEnd{10};
  static constexpr std::chrono::milliseconds kFirstPause{1000};
  static constexpr std::chrono::milliseconds kLongestPause{60000};
  // The time a load has from the window's asking to its page's first drawn frames: about twice the
  // longest healthy load measured (docs/windows.md, "A load that stalls"). It doubles with each
  // quick end in a row, so a slower machine is not cut short every time, up to two minutes, so a
  // page that hangs each time is still tried again within a few minutes. The web
  // process a load runs in was started no later than the load was asked for, so it is never ended
  // in its first seconds, when the web engine would end the whole program with it (a web process
  // that ends before it has told the engine its process id, about a second after its start).
  static constexpr std::chrono::seconds kDrawWithin{30};
  static constexpr std::chrono::seconds kLongestDrawWithin{120};
  static_assert(kDrawWithin >= std::chrono::seconds(10));

  enum class Step {
    nothing,
    load_now,
    // Call due() after `pause`.
    wait,
    // Load when the window can next draw.
    wait_for_show,
    // The load has not drawn in time: end its web process; the end brings the page back. With
    // `ask_page`, ask the page to run a script first, and call still_runs() when it does.
    end_web_process,
  };
  // How far a load has got.
  enum class Stage { asked, started, committed, drawn };
  struct Plan {
    Step step = Step::nothing;
    std::chrono::milliseconds pause{0};
    // Quick ends in a row, the last one included.
    unsigned quick_ends = 0;
    // The load's try since the page last lasted (loading()).
    unsigned attempt = 0;
    // For end_web_process: how far the load got, and the time it had.
    Stage stage = Stage::asked;
    std::chrono::milliseconds had{0};
    // For end_web_process: the committed document of a window kept hidden for it has not shown the
    // window, which may be a page still starting rather than one that hangs.
    bool ask_page = false;
  };

  // The page ended at `now`; `shown`: its window can draw.
  Plan ended(Clock::time_point now, bool shown);
  // The window loads its page at `now` (its first load, or again): answers when to look again.
  Plan loading(Clock::time_point now);
  // The load reached a web process.
  void started() { advance(Stage::started); }
  // The load committed its document.
  void committed() { advance(Stage::committed); }
  // The committed document has drawn its first frames.
  void drawn() { advance(Stage::drawn); }
  // The window can draw from `now` on (shown, restored, back on the current desktop): a page still
  // owed loads at once, and a document waiting to draw gets its whole time from now.
  Plan shown(Clock::time_point now);
  // Whether the window is kept hidden until its page shows it (created hidden and not yet shown).
  void kept_hidden_for_page(bool kept) { kept_for_page_ = kept; }
  // The wait of the last plan is over at `now`.
  Plan due(Clock::time_point now, bool shown);
  // The document a plan with `ask_page` named answered at `now`: it has its whole time again.
  Plan still_runs(Clock::time_point now);
  // A load of the page has been asked for and has not yet committed.
  bool loading() const { return watching() && stage_ < Stage::committed; }
  // The page has ended and no load of it has started since.
  bool owed() const { return owed_; }
  // The last load's page has drawn and has not ended since.
  bool lives() const { return loaded_at_ && !owed_ && stage_ == Stage::drawn; }

 private:
  bool watching() const { return loaded_at_ && !owed_ && stage_ != Stage::drawn; }
  void advance(Stage stage);
  std::chrono::milliseconds draw_within() const;

  // An owed page loads while the window can draw, or while it is kept hidden for its page.
  bool may_load(bool shown) const { return shown || kept_for_page_; }

  bool owed_ = false;
  bool kept_for_page_ = false;
  unsigned quick_ends_ = 0;
  // The last load: when it was asked for, how far it got, and when its time to draw began.
  std::optional<Clock::time_point> loaded_at_;
  Stage stage_ = Stage::asked;
  Clock::time_point watched_since_;
  // The last load's web process was ended because the load stalled.
  bool stalled_ = false;
};

}  // namespace shell::gtk
