#include "shell/gtk/body_stream.h"

#include <glib-unix.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace shell::gtk {
namespace {

// The bytes read ahead of the web view. `wake` (an eventfd) is readable while bytes are ready or
// the source has ended; it is signalled and drained under the lock, so it never disagrees with
// the buffer.
//
// Owned jointly by the GInputStream and by a reader thread while it reads, so dropping the stream
// never waits for a read in hand (a read stuck on slow storage ends on its own and is thrown away).
class ReadAhead : public std::enable_shared_from_this<ReadAhead> {
 public:
  ReadAhead(std::shared_ptr<ResponseBodyStream> source, std::uint64_t length, bool large,
            std::shared_ptr<PagePile> pile, const std::shared_ptr<BodyStreams>& streams)
      : source_(std::move(source)),
        left_(length),
        streams_(streams),
        pile_(std::move(pile)),
        large_(large),
        pile_room_(large ? 0 : streams->limits().small_pile_room),
        first_block_bytes_(streams->limits().first_block_bytes),
        buffer_bytes_(streams->limits().buffer_bytes),
        block_bytes_(streams->limits().block_bytes),
        wake_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

  ~ReadAhead() {
    if (wake_ >= 0) ::close(wake_);
  }

  // Queues the first read; a read ahead that cannot be queued fails its stream.
  void begin() {
    std::lock_guard lock(mutex_);
    if (left_ == 0) {
      ended_ = true;
      signal();
      return;
    }
    queue_fill_locked();
  }

  // The GInputStream is gone: nothing reads any more. Never waits.
  void close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    give_back_locked(ready());
    buffer_.clear();
    offset_ = 0;
    finish_locked();
  }

  int wake_fd() const { return wake_; }
  // Without its eventfd the stream is read through blocking reads on GIO's worker threads.
  bool pollable() const { return wake_ >= 0; }

  bool readable() {
    std::lock_guard lock(mutex_);
    return ready() > 0 || ended_ || failed_;
  }

  // Copies ready bytes; -1 with `would_block` set when none are ready yet, -1 on a failed source.
  gssize take(void* buffer, gsize count, bool& would_block) {
    gssize got = 0;
    {
      std::lock_guard lock(mutex_);
      got = take_locked(buffer, count, would_block);
    }
    return taken(got);
  }

  // Waits for bytes, then copies them (for blocking reads, never on the main thread).
  gssize take_waiting(void* buffer, gsize count) {
    gssize got = 0;
    {
      std::unique_lock lock(mutex_);
      filled_.wait(lock, [this] { return ready() > 0 || ended_ || failed_; });
      bool would_block = false;
      got = take_locked(buffer, count, would_block);
    }
    return taken(got);
  }

  // The page's pile made room: read on.
  void resume() {
    std::lock_guard lock(mutex_);
    waiting_for_pile_ = false;
    queue_fill_locked();
  }

 private:
  std::size_t ready() const { return buffer_.size() - offset_; }

  // What the web view took goes on its page's pile (outside the lock: it may send a ping).
  gssize taken(gssize got) {
    if (got > 0 && pile_) pile_->took(static_cast<std::uint64_t>(got));
    return got;
  }

  gssize take_locked(void* buffer, gsize count, bool& would_block) {
    would_block = false;
    if (ready() > 0) {
      std::size_t n = std::min<std::size_t>(count, ready());
      std::memcpy(buffer, buffer_.data() + offset_, n);
      offset_ += n;
      taken_ += n;
      give_back_locked(n);
      if (ready() == 0) {
        buffer_.clear();
        offset_ = 0;
        if (!ended_ && !failed_) drain();
      }
      if (ended_ && ready() == 0) finish_locked();
      queue_fill_locked();
      return static_cast<gssize>(n);
    }
    if (failed_) return -1;
    if (ended_) {
      finish_locked();
      return 0;
    }
    would_block = true;
    return -1;
  }

  // Hands the next read to a reader thread, unless one is queued or running, the buffer is full,
  // the source is done, the page's pile is full or the read-ahead budget is spent. A stream held
  // back by the pile is resumed as it empties; one held back by the budget holds bytes, so it
  // tries again as the web view takes them.
  void queue_fill_locked() {
    // Up to one first block ahead, then twice what the web view has taken, up to a buffer.
    const std::size_t limit = static_cast<std::size_t>(
        std::min<std::uint64_t>(buffer_bytes_, std::max<std::uint64_t>(first_block_bytes_, 2 * taken_)));
    if (filling_ || closed_ || ended_ || failed_ || waiting_for_pile_ || ready() >= limit) return;
    auto streams = streams_.lock();
    if (!streams) {
      fail_locked();
      return;
    }
    if (pile_ && !pile_->has_room(pile_room_, [weak = weak_from_this()] {
          if (auto self = weak.lock()) self->resume();
        })) {
      waiting_for_pile_ = true;
      return;
    }
    std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(std::min(block_bytes_, limit - ready()), left_));
    if (!streams->take_ahead(want, ready() > 0)) return;
    reading_ = want;
    filling_ = streams->readers().submit([self = shared_from_this()] { self->fill_once(); });
    if (!filling_) {
      streams->give_back_ahead(std::exchange(reading_, 0));
      fail_locked();
    }
  }

  // One block from the source (a reader thread).
  void fill_once() {
    std::size_t want = 0;
    std::shared_ptr<ResponseBodyStream> source;
    {
      std::lock_guard lock(mutex_);
      if (closed_ || !source_) {
        filling_ = false;
        give_back_locked(std::exchange(reading_, 0));
        return;
      }
      source = source_;
      want = reading_;
    }
    std::vector<char> block(std::max<std::size_t>(want, 1));
    auto got = source->read(block.data(), block.size());
    source.reset();  // a stream closed meanwhile closes its file here
    std::lock_guard lock(mutex_);
    filling_ = false;
    // What was not read goes back to the budget; what was read counts until it is taken.
    give_back_locked(std::exchange(reading_, 0) - (got && !closed_ ? std::min(*got, want) : 0));
    if (closed_) return;
    if (!got) {
      fail_locked();
      return;
    }
    // The promised length read ends the stream without asking the source for its end.
    std::size_t kept = std::min(*got, want);
    buffer_.append(block.data(), kept);
    left_ -= kept;
    if (*got == 0 || left_ == 0) ended_ = true;
    signal();
    filled_.notify_all();
    if (ended_ && ready() == 0) finish_locked();
    queue_fill_locked();
  }

  void fail_locked() {
    failed_ = true;
    signal();
    filled_.notify_all();
    finish_locked();
  }

  // The source is done with: its file closes and the stream's slot goes to the next answer.
  void finish_locked() {
    if (finished_) return;
    finished_ = true;
    source_.reset();
    if (auto streams = streams_.lock()) streams->release_slot(large_);
  }

  void give_back_locked(std::size_t bytes) {
    if (bytes == 0) return;
    if (auto streams = streams_.lock()) streams->give_back_ahead(bytes);
  }

  void signal() {
    std::uint64_t one = 1;
    (void)!::write(wake_, &one, sizeof one);
  }
  void drain() {
    std::uint64_t count = 0;
    (void)!::read(wake_, &count, sizeof count);
  }

  std::shared_ptr<ResponseBodyStream> source_;
  std::uint64_t left_;  // of the length promised
  std::weak_ptr<BodyStreams> streams_;
  const std::shared_ptr<PagePile> pile_;
  const bool large_;
  const std::uint64_t pile_room_;
  const std::size_t first_block_bytes_;
  const std::size_t buffer_bytes_;
  const std::size_t block_bytes_;
  int wake_;
  std::mutex mutex_;
  std::condition_variable filled_;
  std::string buffer_;
  std::size_t offset_ = 0;
  std::uint64_t taken_ = 0;  // by the web view
  std::size_t reading_ = 0;  // budget taken for the read queued or in hand
  bool ended_ = false;
  bool failed_ = false;
  bool closed_ = false;
  bool filling_ = false;
  bool waiting_for_pile_ = false;
  bool finished_ = false;
};

struct BodyInputStream {
  GInputStream parent;
  std::shared_ptr<ReadAhead>* read_ahead;
};

struct BodyInputStreamClass {
  GInputStreamClass parent_class;
};

gpointer parent_class = nullptr;

ReadAhead& read_ahead_of(gpointer stream) { return **reinterpret_cast<BodyInputStream*>(stream)->read_ahead; }

void set_read_error(GError** error) {
  g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_FAILED, "the stored file could not be read");
}

gssize body_read(GInputStream* stream, void* buffer, gsize count, GCancellable*, GError** error) {
  gssize got = read_ahead_of(stream).take_waiting(buffer, count);
  if (got < 0) set_read_error(error);
  return got;
}

gboolean body_can_poll(GPollableInputStream* stream) { return read_ahead_of(stream).pollable(); }

gboolean body_is_readable(GPollableInputStream* stream) { return read_ahead_of(stream).readable(); }

gssize body_read_nonblocking(GPollableInputStream* stream, void* buffer, gsize count, GError** error) {
  bool would_block = false;
  gssize got = read_ahead_of(stream).take(buffer, count, would_block);
  if (would_block) {
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK, "no bytes ready yet");
  } else if (got < 0) {
    set_read_error(error);
  }
  return got;
}

GSource* body_create_source(GPollableInputStream* stream, GCancellable* cancellable) {
  GSource* source = g_pollable_source_new(G_OBJECT(stream));
  GSource* wake = g_unix_fd_source_new(read_ahead_of(stream).wake_fd(), G_IO_IN);
  g_source_set_dummy_callback(wake);
  g_source_add_child_source(source, wake);
  g_source_unref(wake);
  if (cancellable) {
    GSource* cancelled = g_cancellable_source_new(cancellable);
    g_source_set_dummy_callback(cancelled);
    g_source_add_child_source(source, cancelled);
    g_source_unref(cancelled);
  }
  return source;
}

void body_finalize(GObject* object) {
  auto* self = reinterpret_cast<BodyInputStream*>(object);
  if (self->read_ahead) {
    (*self->read_ahead)->close();
    delete self->read_ahead;  // a reader thread may still hold it; the last owner frees it
    self->read_ahead = nullptr;
  }
  G_OBJECT_CLASS(parent_class)->finalize(object);
}

void body_class_init(gpointer klass, gpointer) {
  parent_class = g_type_class_peek_parent(klass);
  G_OBJECT_CLASS(klass)->finalize = body_finalize;
  G_INPUT_STREAM_CLASS(klass)->read_fn = body_read;
}

void body_pollable_init(gpointer iface, gpointer) {
  auto* pollable = static_cast<GPollableInputStreamInterface*>(iface);
  pollable->can_poll = body_can_poll;
  pollable->is_readable = body_is_readable;
  pollable->create_source = body_create_source;
  pollable->read_nonblocking = body_read_nonblocking;
}

GType body_input_stream_get_type() {
  static GType type = [] {
    GTypeInfo info{};
    info.class_size = sizeof(BodyInputStreamClass);
    info.class_init = body_class_init;
    info.instance_size = sizeof(BodyInputStream);
    GType made = g_type_register_static(G_TYPE_INPUT_STREAM, "OmbreluteBodyInputStream", &info, GTypeFlags{});
    GInterfaceInfo pollable{};
    pollable.interface_init = body_pollable_init;
    g_type_add_interface_static(made, G_TYPE_POLLABLE_INPUT_STREAM, &pollable);
    return made;
  }();
  return type;
}

GInputStream* new_body_input_stream(std::shared_ptr<ResponseBodyStream> source, std::uint64_t length, bool large,
                                    std::shared_ptr<PagePile> pile, const std::shared_ptr<BodyStreams>& streams) {
  auto* stream = static_cast<BodyInputStream*>(g_object_new(body_input_stream_get_type(), nullptr));
  auto read_ahead = std::make_shared<ReadAhead>(std::move(source), length, large, std::move(pile), streams);
  stream->read_ahead = new std::shared_ptr<ReadAhead>(read_ahead);
  read_ahead->begin();
  return G_INPUT_STREAM(stream);
}

// Runs `work` from the main loop (never inside the caller); at the default idle priority, once
// what is pending there has run.
void post_to_main_loop(std::function<void()> work, int priority = G_PRIORITY_DEFAULT_IDLE) {
  g_idle_add_full(
      priority,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(work)),
      [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace

PagePile::PagePile(Ping ping, std::uint64_t budget, std::uint64_t ping_every)
    : ping_(std::move(ping)), budget_(budget), ping_every_(std::max<std::uint64_t>(ping_every, 1)) {}

std::optional<std::uint64_t> PagePile::ping_due_locked() {
  if (ping_out_ || taken_ == answered_) return std::nullopt;
  if (taken_ - answered_ < ping_every_ && waiting_.empty()) return std::nullopt;
  ping_out_ = true;
  return taken_;
}

void PagePile::send(std::uint64_t mark) {
  // From the main loop, after the web view has sent on what it took.
  post_to_main_loop([weak = weak_from_this(), mark] {
    auto self = weak.lock();
    if (!self) return;
    self->ping_([weak, mark] {
      if (auto self = weak.lock()) self->answered(mark);
    });
  });
}

void PagePile::took(std::uint64_t bytes) {
  std::optional<std::uint64_t> due;
  {
    std::lock_guard lock(mutex_);
    taken_ += bytes;
    due = ping_due_locked();
  }
  if (due) send(*due);
}

bool PagePile::has_room(std::uint64_t room, std::function<void()> resume) {
  std::optional<std::uint64_t> due;
  {
    std::lock_guard lock(mutex_);
    if (taken_ - answered_ <= budget_ + room) return true;
    waiting_.push_back(std::move(resume));
    due = ping_due_locked();
  }
  if (due) send(*due);
  return false;
}

std::uint64_t PagePile::unanswered() const {
  std::lock_guard lock(mutex_);
  return taken_ - answered_;
}

void PagePile::answered(std::uint64_t mark) {
  std::vector<std::function<void()>> resumed;
  std::optional<std::uint64_t> due;
  {
    std::lock_guard lock(mutex_);
    answered_ = std::max(answered_, mark);
    ping_out_ = false;
    resumed.swap(waiting_);
  }
  for (auto& resume : resumed) resume();
  {
    std::lock_guard lock(mutex_);
    due = ping_due_locked();
  }
  if (due) send(*due);
}

BodyStreams::BodyStreams(BodyStreamLimits limits, SchemeWorkers::ThreadStarter starter)
    : limits_(limits), readers_(limits.reader_threads, 2 * limits.live_streams + 4, std::move(starter)) {}

bool BodyStreams::take_ahead(std::size_t bytes, bool stream_holds_bytes) {
  std::lock_guard lock(mutex_);
  if (stream_holds_bytes && ahead_ + bytes > limits_.ahead_bytes) return false;
  ahead_ += bytes;
  return true;
}

void BodyStreams::give_back_ahead(std::size_t bytes) {
  std::lock_guard lock(mutex_);
  ahead_ -= std::min(bytes, ahead_);
}

bool BodyStreams::slot_free_locked(bool large) const {
  return live_ < limits_.live_streams && (!large || live_large_ < limits_.large_streams);
}

void BodyStreams::admit(std::shared_ptr<ResponseBodyStream> source, std::uint64_t length,
                        std::shared_ptr<PagePile> pile, std::shared_ptr<const PageLife> page, Start start,
                        Refuse refuse) {
  const bool large = is_large(length);
  Waiting waiting{std::move(source), length, std::move(pile), std::move(page), std::move(start), std::move(refuse)};
  if (waiting.page_gone()) {
    waiting.refuse();
    return;
  }
  std::optional<Waiting> refused;  // answered outside the lock
  std::vector<Waiting> gone;
  bool start_now = false;
  {
    std::lock_guard lock(mutex_);
    Lane& lane = lane_of(large);
    // The oldest answers are the likeliest to be of a page that has gone.
    while (!lane.empty() && lane.front().page_gone()) {
      gone.push_back(std::move(lane.front()));
      lane.pop_front();
    }
    if (slot_free_locked(large)) {
      ++live_;
      if (large) ++live_large_;
      start_now = true;
    } else if (waiting_cap(large) == 0) {
      refused = std::move(waiting);
    } else {
      if (lane.size() >= waiting_cap(large)) {
        refused = std::move(lane.front());
        lane.pop_front();
      }
      lane.push_back(std::move(waiting));
    }
  }
  for (auto& answer : gone) answer.refuse();
  if (refused) refused->refuse();
  if (start_now) open(std::move(waiting));
}

void BodyStreams::open(Waiting waiting) {
  const bool large = is_large(waiting.length);
  // No reader thread at all (the system refuses to start one): an error answer, never a stream
  // that cannot be filled.
  if (!readers_.can_run()) {
    release_slot(large);
    waiting.refuse();
    return;
  }
  waiting.start(new_body_input_stream(std::move(waiting.source), waiting.length, large, std::move(waiting.pile),
                                      shared_from_this()));
}

std::optional<BodyStreams::Waiting> BodyStreams::next_locked(std::vector<Waiting>& gone) {
  for (bool large : {false, true}) {
    Lane& lane = lane_of(large);
    if (!slot_free_locked(large)) continue;
    while (!lane.empty() && lane.front().page_gone()) {
      gone.push_back(std::move(lane.front()));
      lane.pop_front();
    }
    while (!lane.empty()) {
      Waiting next = std::move(lane.back());
      lane.pop_back();
      if (next.page_gone()) {
        gone.push_back(std::move(next));
        continue;
      }
      ++live_;
      if (large) ++live_large_;
      return next;
    }
  }
  return std::nullopt;
}

void BodyStreams::release_slot(bool large) {
  std::lock_guard lock(mutex_);
  if (live_ > 0) --live_;
  if (large && live_large_ > 0) --live_large_;
  bool can_start = (!small_.empty() && slot_free_locked(false)) || (!large_.empty() && slot_free_locked(true));
  if (!can_start || start_posted_) return;
  // The next answer is given from the main loop, never from inside a read of another stream.
  start_posted_ = true;
  post_to_main_loop(
      [weak = weak_from_this()] {
        if (auto streams = weak.lock()) streams->start_waiting();
      },
      G_PRIORITY_DEFAULT);
}

void BodyStreams::start_waiting() {
  for (;;) {
    std::optional<Waiting> next;
    std::vector<Waiting> gone;
    {
      std::lock_guard lock(mutex_);
      start_posted_ = false;
      next = next_locked(gone);
    }
    for (auto& answer : gone) answer.refuse();
    if (!next) return;
    open(std::move(*next));
  }
}

std::size_t BodyStreams::live() const {
  std::lock_guard lock(mutex_);
  return live_;
}

std::size_t BodyStreams::waiting() const {
  std::lock_guard lock(mutex_);
  return small_.size() + large_.size();
}

std::size_t BodyStreams::ahead() const {
  std::lock_guard lock(mutex_);
  return ahead_;
}

std::shared_ptr<BodyStreams> body_streams() {
  // Never destroyed: a reader stuck on slow storage must not hold up the end of the process.
  static auto* streams = new std::shared_ptr<BodyStreams>(std::make_shared<BodyStreams>());
  return *streams;
}

}  // namespace shell::gtk
