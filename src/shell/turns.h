#pragma once
// Turns: work that must run in the order its turns were taken, whatever order it becomes ready in.
//
//   Turns::Turn turn = turns.take();              // where the order is decided
//   ...                                           // later, on any thread
//   Turns::when_due(std::move(turn), [](Turns::Turn turn) { ... });
//
// A turn's work runs once every earlier turn has ended; a turn ends when the last copy of it goes
// away: with its work done, or unused (a request refused before it got that far), so a turn never
// holds up the ones behind it for longer than its own work.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>

namespace shell {

class Turns {
  struct State;

 public:
  // One place in the order. Copies share it.
  class Turn {
   private:
    friend class Turns;
    struct Place;
    explicit Turn(std::shared_ptr<Place> place) : place_(std::move(place)) {}
    std::shared_ptr<Place> place_;
  };
  using Work = std::function<void(Turn)>;

  Turns();
  // The next place in the order. Any thread; the order is that of the calls.
  Turn take();
  // Runs `work`, handing it the turn, as soon as every earlier turn of its order has ended: at once
  // on this thread when they have, otherwise on the thread that ends the last of them. Work handed
  // on there runs one piece at a time, so it should only start work elsewhere, or be short. When
  // the order itself has gone away, `work` is let go without running.
  static void when_due(Turn turn, Work work);

 private:
  std::shared_ptr<State> state_;
};

}  // namespace shell
