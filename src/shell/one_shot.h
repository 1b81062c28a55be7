#pragma once
// The shared state behind a one-shot responder: the first value delivered reaches the sink and
// later ones are ignored; when the last owner goes away with nothing delivered, the fallback
// value is delivered instead, so whoever waits is never left waiting.

#include <functional>
#include <mutex>
#include <utility>

namespace shell {

template <typename T>
class OneShot {
 public:
  using Sink = std::function<void(T)>;
  OneShot(Sink sink, std::function<T()> fallback) : sink_(std::move(sink)), fallback_(std::move(fallback)) {}
  OneShot(const OneShot&) = delete;
  OneShot& operator=(const OneShot&) = delete;
  ~OneShot() {
    if (!delivered_ && sink_) sink_(fallback_());
  }

  // True when this call delivered the value.
  bool deliver(T value) {
    Sink sink;
    {
      std::lock_guard lock(mutex_);
      if (delivered_) return false;
      delivered_ = true;
      sink = std::move(sink_);
    }
    if (sink) sink(std::move(value));
    return true;
  }

  bool delivered() const {
    std::lock_guard lock(mutex_);
    return delivered_;
  }

 private:
  mutable std::mutex mutex_;
  Sink sink_;
  std::function<T()> fallback_;
  bool delivered_ = false;
};

}  // namespace shell
