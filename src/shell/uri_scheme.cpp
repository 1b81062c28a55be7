#include "shell/uri_scheme.h"

#include <mutex>

namespace shell {

struct UriSchemeResponder::State {
  std::mutex mutex;
  Sink sink;
  bool answered = false;

  ~State() {
    if (!answered && sink) sink(UriSchemeResponse{500, {{"Content-Type", "text/plain"}}, {}});
  }
};

UriSchemeResponder::UriSchemeResponder(Sink sink) : state_(std::make_shared<State>()) {
  state_->sink = std::move(sink);
}

bool UriSchemeResponder::respond(UriSchemeResponse response) const {
  if (!state_) return false;
  Sink sink;
  {
    std::lock_guard lock(state_->mutex);
    if (state_->answered) return false;
    state_->answered = true;
    sink = std::move(state_->sink);
  }
  if (sink) sink(std::move(response));
  return true;
}

}  // namespace shell
