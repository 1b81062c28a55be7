#pragma once
// GInputStreams over shell::ResponseBodyStreams, so the web view pulls a large response body piece
// by piece. A few shared reader threads fill a small bounded buffer ahead of each stream, and the
// stream is pollable, so the web view's small reads on the main thread only copy bytes already
// read: no file read happens on the main thread, and no read waits for a thread hop.
//
// A page chooses how many bodies it asks for at once, so only a few streams are live at a time;
// the others wait for a slot before their answer is given, the latest first: the web view goes on
// loading images its page no longer shows, and what the page asked for last is what it shows now.
// Small bodies (thumbnails) have slots of their own and go ahead of large ones, so a few large
// pictures never hold up the rest. Threads, bytes read ahead and open files stay bounded however
// many answers are pending: readers only read ahead of what the web view has taken, within a
// budget across all streams, and only as far as the page's process keeps up with what the web
// view took (`PagePile`).

#include <gio/gio.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "shell/page_life.h"
#include "shell/uri_scheme.h"

namespace shell::gtk {

struct BodyStreamLimits {
  std::size_t live_streams = 12;  // streams open at once
  // Of those, streams of a body larger than `small_body_bytes`; the other slots are kept for small
  // bodies. Small ones start first.
  std::size_t large_streams = 8;
  std::uint64_t small_body_bytes = 1024 * 1024;
  // Answers waiting for a slot in the small and in the large lane; past it the one that has
  // waited longest in that lane is refused. A page shows many thumbnails at once, few large
  // pictures.
  std::size_t waiting_small_streams = 8192;
  std::size_t waiting_large_streams = 1024;
  // Read ahead per live stream: at first one small block, growing with what the web view takes,
  // so an answer the web view drops unread (a load stopped while it waited) costs little.
  std::size_t first_block_bytes = 16 * 1024;
  std::size_t buffer_bytes = 256 * 1024;
  // Read ahead across all live streams: bytes read that the web view has not taken yet. A stream
  // holding none may always read one block, so no stream waits on another's reader.
  std::size_t ahead_bytes = 2 * 1024 * 1024;
  std::size_t block_bytes = 64 * 1024;  // one read of a source
  std::size_t reader_threads = 3;
  // Beyond its page's pile budget, a stream of a small body may still read this much, so the
  // large ones never hold it up.
  std::uint64_t small_pile_room = 1024 * 1024;
};

// What the web view took from the streams of one page and the page's process has not dealt with
// yet. The web view copies every piece it takes from a stream into a message for that process and
// keeps it until the process has taken it, and says nothing when: a page process slower than the
// disk would pile up in this process every file its page asked for, and hold whatever is sent
// after them behind the pile. A ping says when: the page's process answers it only after dealing
// with everything sent before it. So the streams of a page read on only while the bytes taken
// since the last answered ping are within a budget, and a ping is out whenever a stream waits for
// room or a ping's worth of bytes is unanswered. Thread-safe.
class PagePile : public std::enable_shared_from_this<PagePile> {
 public:
  // Sends a ping to the page, on the main thread; `answered` runs on the main thread once the
  // page's process has dealt with everything sent before it (or the page is gone).
  using Ping = std::function<void(std::function<void()> answered)>;

  PagePile(Ping ping, std::uint64_t budget = 8 * 1024 * 1024, std::uint64_t ping_every = 1024 * 1024);

  // The web view took `bytes` from a stream of this page.
  void took(std::uint64_t bytes);
  // Whether a stream of this page may read on, with `room` allowed beyond the budget. When not,
  // `resume` runs on the main thread once an answered ping makes room.
  bool has_room(std::uint64_t room, std::function<void()> resume);
  // Bytes taken that no answered ping covers yet.
  std::uint64_t unanswered() const;

 private:
  // Whether a ping is due, marking it out; the caller sends it outside the lock.
  std::optional<std::uint64_t> ping_due_locked();
  void send(std::uint64_t mark);
  void answered(std::uint64_t mark);

  const Ping ping_;
  const std::uint64_t budget_;
  const std::uint64_t ping_every_;
  mutable std::mutex mutex_;
  std::uint64_t taken_ = 0;
  std::uint64_t answered_ = 0;  // `taken_` when the last answered ping was sent
  bool ping_out_ = false;
  std::vector<std::function<void()>> waiting_;
};

class BodyStreams : public std::enable_shared_from_this<BodyStreams> {
 public:
  using Start = std::function<void(GInputStream*)>;
  using Refuse = std::function<void()>;

  explicit BodyStreams(BodyStreamLimits limits = {}, SchemeWorkers::ThreadStarter starter = {});

  // Gives `start` a new stream (one reference, owned by `start`) reading the `length` bytes of
  // `source` for the page whose pile is `pile` (none: not counted), at once when a slot of its
  // lane is free and otherwise once one frees, on the main context. `refuse` runs instead when no
  // reader thread can run, when the answer waits longest in a full lane, or when `page` (if
  // known) has gone before a slot came: nobody is left to take it. Main thread.
  void admit(std::shared_ptr<ResponseBodyStream> source, std::uint64_t length, std::shared_ptr<PagePile> pile,
             std::shared_ptr<const PageLife> page, Start start, Refuse refuse);

  std::size_t live() const;
  std::size_t waiting() const;
  // Bytes read ahead that the web view has not taken yet, across all streams.
  std::size_t ahead() const;
  std::size_t reader_thread_count() const { return readers_.thread_count(); }
  const BodyStreamLimits& limits() const { return limits_; }

  // Called once per admitted stream when it ends, fails or is dropped; any thread.
  void release_slot(bool large);
  // The read-ahead budget (any thread). A reader takes `bytes` before it reads them; refused while
  // the budget is spent, unless the stream holds nothing yet. The bytes go back as the web view
  // takes them or the stream drops them.
  bool take_ahead(std::size_t bytes, bool stream_holds_bytes);
  void give_back_ahead(std::size_t bytes);
  SchemeWorkers& readers() { return readers_; }

 private:
  struct Waiting {
    std::shared_ptr<ResponseBodyStream> source;
    std::uint64_t length = 0;
    std::shared_ptr<PagePile> pile;
    std::shared_ptr<const PageLife> page;
    Start start;
    Refuse refuse;

    bool page_gone() const { return page && page->ended(); }
  };
  using Lane = std::deque<Waiting>;  // in order of arrival
  bool is_large(std::uint64_t length) const { return length > limits_.small_body_bytes; }
  std::size_t waiting_cap(bool large) const {
    return large ? limits_.waiting_large_streams : limits_.waiting_small_streams;
  }
  Lane& lane_of(bool large) { return large ? large_ : small_; }
  bool slot_free_locked(bool large) const;
  // The next answer to open, taking its slot; those of pages that have gone, met on the way, go
  // to `gone`.
  std::optional<Waiting> next_locked(std::vector<Waiting>& gone);
  void open(Waiting waiting);
  void start_waiting();

  BodyStreamLimits limits_;
  SchemeWorkers readers_;
  mutable std::mutex mutex_;
  std::size_t live_ = 0;
  std::size_t live_large_ = 0;
  Lane small_;
  Lane large_;
  bool start_posted_ = false;
  std::size_t ahead_ = 0;
};

// The process's streams for scheme answers.
std::shared_ptr<BodyStreams> body_streams();

}  // namespace shell::gtk
