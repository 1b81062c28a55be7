#pragma once
// GInputStreams over shell::ResponseBodyStreams, so the web view pulls a large response body piece
// by piece. A few shared reader threads fill a small bounded buffer ahead of each stream, and the
// stream is pollable, so the web view's small reads on the main thread only copy bytes already
// read: no file read happens on the main thread, and no read waits for a thread hop.
//
// A page chooses how many bodies it asks for at once, so only a few streams are live at a time;
// the others wait for a slot before their answer is given. Threads, bytes read ahead and open
// files therefore stay bounded however many answers are pending.

#include <gio/gio.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "shell/uri_scheme.h"

namespace shell::gtk {

struct BodyStreamLimits {
  std::size_t live_streams = 12;         // streams open at once
  std::size_t waiting_streams = 8192;    // answers waiting for a slot; past it they are refused
  std::size_t buffer_bytes = 256 * 1024;  // read ahead per live stream
  std::size_t block_bytes = 64 * 1024;    // one read of a source
  std::size_t reader_threads = 3;
  // The web view copies what it takes from a stream into messages for its page process, and keeps
  // them until that process has taken them: a page slower than the disk would pile up the files
  // it asked for in this process. Readers therefore hold back while this process has grown this
  // much since the streams began, letting through one block per `trickle` so nothing stalls.
  std::size_t memory_budget_bytes = 64 * 1024 * 1024;
  std::chrono::milliseconds trickle{100};
  // The process's resident bytes; replaceable in tests.
  std::function<std::uint64_t()> resident_bytes;
};

class BodyStreams : public std::enable_shared_from_this<BodyStreams> {
 public:
  using Start = std::function<void(GInputStream*)>;
  using Refuse = std::function<void()>;

  explicit BodyStreams(BodyStreamLimits limits = {}, SchemeWorkers::ThreadStarter starter = {});

  // Gives `start` a new stream (one reference, owned by `start`) reading from `source`, at once when
  // a slot is free and otherwise once one frees, on the main context. `refuse` runs instead when too
  // many answers wait or no reader thread can run. Main thread.
  void admit(std::shared_ptr<ResponseBodyStream> source, Start start, Refuse refuse);

  std::size_t live() const;
  std::size_t waiting() const;
  std::size_t reader_thread_count() const { return readers_.thread_count(); }
  const BodyStreamLimits& limits() const { return limits_; }

  // Called once per admitted stream when it ends, fails or is dropped; any thread.
  void release_slot();
  // Before each read of a source (a reader thread): waits while the process is over its budget,
  // at most one trickle period.
  void wait_for_memory();
  SchemeWorkers& readers() { return readers_; }

 private:
  struct Waiting {
    std::shared_ptr<ResponseBodyStream> source;
    Start start;
    Refuse refuse;
  };
  void open(Waiting waiting);
  void start_waiting();

  BodyStreamLimits limits_;
  SchemeWorkers readers_;
  mutable std::mutex mutex_;
  std::size_t live_ = 0;
  std::deque<Waiting> waiting_;
  bool start_posted_ = false;
  std::uint64_t baseline_bytes_ = 0;  // resident bytes when the first live stream began
};

// The process's streams for scheme answers.
std::shared_ptr<BodyStreams> body_streams();

}  // namespace shell::gtk
