#include "shell/turns.h"

#include <utility>

namespace shell {

struct Turns::State {
  std::mutex mutex;
  std::uint64_t next = 0;        // the number the next take gives
  std::uint64_t first_open = 0;  // every turn before it has ended
  std::set<std::uint64_t> ended;  // turns that ended while an earlier one was still open
  struct Waiting {
    std::shared_ptr<Turn::Place> place;
    Work work;
  };
  std::map<std::uint64_t, Waiting> waiting;  // work whose turn has not come yet, by number
  bool handing_out = false;                  // a thread is running due work

  void end(std::uint64_t number) {
    std::unique_lock lock(mutex);
    if (number != first_open) {
      ended.insert(number);
    } else {
      ++first_open;
      while (!ended.empty() && *ended.begin() == first_open) {
        ended.erase(ended.begin());
        ++first_open;
      }
    }
    hand_out(lock);
  }

  // Runs due work one piece at a time on this thread, unless another thread is already at it (it
  // finds what became due when its piece is done). A piece that ends its own turn comes back to
  // end(), which only counts it: no recursion, however many pieces are queued.
  void hand_out(std::unique_lock<std::mutex>& lock) {
    if (handing_out) return;
    handing_out = true;
    for (auto found = waiting.find(first_open); found != waiting.end(); found = waiting.find(first_open)) {
      Waiting due = std::move(found->second);
      waiting.erase(found);
      lock.unlock();
      due.work(Turn(std::move(due.place)));
      lock.lock();
    }
    handing_out = false;
  }
};

// The place ends its turn when its last copy goes away. It holds its order weakly, so work left
// waiting when the order goes away is let go with it.
struct Turns::Turn::Place {
  Place(std::weak_ptr<State> state, std::uint64_t number) : state(std::move(state)), number(number) {}
  Place(const Place&) = delete;
  Place& operator=(const Place&) = delete;

  std::weak_ptr<State> state;
  std::uint64_t number;

  ~Place() {
    if (auto live = state.lock()) live->end(number);
  }
};

Turns::Turns() : state_(std::make_shared<State>()) {}

Turns::Turn Turns::take() {
  std::lock_guard lock(state_->mutex);
  return Turn(std::make_shared<Turn::Place>(state_, state_->next++));
}

void Turns::when_due(Turn turn, Work work) {
  auto state = turn.place_->state.lock();
  if (!state) return;
  std::unique_lock lock(state->mutex);
  std::uint64_t number = turn.place_->number;
  state->waiting[number] = State::Waiting{std::move(turn.place_), std::move(work)};
  state->hand_out(lock);
}

}  // namespace shell
