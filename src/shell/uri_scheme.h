#pragma once
// Custom URI schemes answered asynchronously: the handler keeps the responder and answers later,
// from any thread.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "shell/one_shot.h"
#include "shell/page_life.h"

namespace shell {

struct UriSchemeRequest {
  std::string window_label;  // the window whose page asked
  std::shared_ptr<const PageLife> page;  // that page, when known: its answer is not needed once it ends
  std::string method;
  std::string uri;   // the whole address, with the query
  std::string path;  // without the query
  std::vector<std::pair<std::string, std::string>> headers;
  std::vector<std::uint8_t> body;
};

// A response body read piece by piece while the web view takes it, so a large file never sits
// whole in memory. Reads happen one at a time, off the main thread.
class ResponseBodyStream {
 public:
  virtual ~ResponseBodyStream() = default;
  // Reads up to `size` bytes into `buffer`: 0 at the end, none on a read error (the web view
  // then gets a cut body).
  virtual std::optional<std::size_t> read(char* buffer, std::size_t size) = 0;
};

struct UriSchemeResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;  // includes Content-Type
  std::vector<std::uint8_t> body;
  // When set, the body is read from here instead, `stream_length` bytes.
  std::shared_ptr<ResponseBodyStream> stream = nullptr;
  std::uint64_t stream_length = 0;
};

// One-shot: the first respond() wins; an unanswered responder answers 500 when dropped.
class UriSchemeResponder {
 public:
  using Sink = std::function<void(UriSchemeResponse)>;
  explicit UriSchemeResponder(Sink sink);
  UriSchemeResponder() = default;
  bool respond(UriSchemeResponse response) const;

 private:
  std::shared_ptr<OneShot<UriSchemeResponse>> state_;
};

// A small fixed set of threads for the work behind scheme answers (opening stored files, reading
// bodies ahead of the web view). A page decides how many answers it asks for, so neither the
// threads nor the queue grow with it: threads start on demand up to `max_threads`, and work past
// `max_queued` is refused rather than queued. A thread the system refuses to start is not fatal:
// the work runs on the threads already there, and only with none at all is it refused.
class SchemeWorkers {
 public:
  // Starts one thread, or throws std::system_error like std::thread; replaceable in tests.
  using ThreadStarter = std::function<std::thread(std::function<void()>)>;

  SchemeWorkers(std::size_t max_threads, std::size_t max_queued, ThreadStarter starter = {});
  ~SchemeWorkers();  // drops queued work, waits for the work in hand
  SchemeWorkers(const SchemeWorkers&) = delete;
  SchemeWorkers& operator=(const SchemeWorkers&) = delete;

  // False when the work was not taken (queue full, or no thread could be started); the caller
  // then answers an error itself.
  [[nodiscard]] bool submit(std::function<void()> work);
  // True when at least one thread runs, starting the first one if need be.
  bool can_run();
  std::size_t thread_count() const;

 private:
  void run();
  void start_thread_locked();

  const std::size_t max_threads_;
  const std::size_t max_queued_;
  ThreadStarter starter_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  std::vector<std::thread> threads_;
  std::size_t idle_ = 0;
  bool stopping_ = false;
};

}  // namespace shell
