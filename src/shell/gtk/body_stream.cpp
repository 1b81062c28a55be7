#include "shell/gtk/body_stream.h"

#include <glib-unix.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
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
  ReadAhead(std::shared_ptr<ResponseBodyStream> source, const std::shared_ptr<BodyStreams>& streams)
      : source_(std::move(source)),
        streams_(streams),
        buffer_bytes_(streams->limits().buffer_bytes),
        block_bytes_(streams->limits().block_bytes),
        wake_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

  ~ReadAhead() {
    if (wake_ >= 0) ::close(wake_);
  }

  // Queues the first read; a read ahead that cannot be queued fails its stream.
  void begin() {
    std::lock_guard lock(mutex_);
    queue_fill_locked();
  }

  // The GInputStream is gone: nothing reads any more. Never waits.
  void close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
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
    std::lock_guard lock(mutex_);
    return take_locked(buffer, count, would_block);
  }

  // Waits for bytes, then copies them (for blocking reads, never on the main thread).
  gssize take_waiting(void* buffer, gsize count) {
    std::unique_lock lock(mutex_);
    filled_.wait(lock, [this] { return ready() > 0 || ended_ || failed_; });
    bool would_block = false;
    return take_locked(buffer, count, would_block);
  }

 private:
  std::size_t ready() const { return buffer_.size() - offset_; }

  gssize take_locked(void* buffer, gsize count, bool& would_block) {
    would_block = false;
    if (ready() > 0) {
      std::size_t n = std::min<std::size_t>(count, ready());
      std::memcpy(buffer, buffer_.data() + offset_, n);
      offset_ += n;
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

  // Hands the next read to a reader thread, unless one is queued or running, the buffer is full
  // or the source is done.
  void queue_fill_locked() {
    if (filling_ || closed_ || ended_ || failed_ || ready() >= buffer_bytes_) return;
    auto streams = streams_.lock();
    filling_ = streams && streams->readers().submit([self = shared_from_this()] { self->fill_once(); });
    if (!filling_) fail_locked();
  }

  // One block from the source (a reader thread).
  void fill_once() {
    std::size_t want = 0;
    std::shared_ptr<ResponseBodyStream> source;
    {
      std::lock_guard lock(mutex_);
      if (closed_ || !source_) {
        filling_ = false;
        return;
      }
      source = source_;
      want = std::min(block_bytes_, buffer_bytes_ - std::min(buffer_bytes_, ready()));
    }
    if (auto streams = streams_.lock()) streams->wait_for_memory();
    std::vector<char> block(std::max<std::size_t>(want, 1));
    auto got = source->read(block.data(), block.size());
    source.reset();  // a stream closed meanwhile closes its file here
    std::lock_guard lock(mutex_);
    filling_ = false;
    if (closed_) return;
    if (!got) {
      fail_locked();
      return;
    }
    if (*got == 0) {
      ended_ = true;
    } else {
      buffer_.append(block.data(), *got);
    }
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
    if (auto streams = streams_.lock()) streams->release_slot();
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
  std::weak_ptr<BodyStreams> streams_;
  const std::size_t buffer_bytes_;
  const std::size_t block_bytes_;
  int wake_;
  std::mutex mutex_;
  std::condition_variable filled_;
  std::string buffer_;
  std::size_t offset_ = 0;
  bool ended_ = false;
  bool failed_ = false;
  bool closed_ = false;
  bool filling_ = false;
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

GInputStream* new_body_input_stream(std::shared_ptr<ResponseBodyStream> source,
                                    const std::shared_ptr<BodyStreams>& streams) {
  auto* stream = static_cast<BodyInputStream*>(g_object_new(body_input_stream_get_type(), nullptr));
  auto read_ahead = std::make_shared<ReadAhead>(std::move(source), streams);
  stream->read_ahead = new std::shared_ptr<ReadAhead>(read_ahead);
  read_ahead->begin();
  return G_INPUT_STREAM(stream);
}

}  // namespace

std::uint64_t resident_bytes_of_process() {
  // The second field of statm: resident pages.
  int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char text[128] = {};
  ssize_t got = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (got <= 0) return 0;
  unsigned long long size = 0, resident = 0;
  if (std::sscanf(text, "%llu %llu", &size, &resident) != 2) return 0;
  return static_cast<std::uint64_t>(resident) * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

BodyStreams::BodyStreams(BodyStreamLimits limits, SchemeWorkers::ThreadStarter starter)
    : limits_(std::move(limits)), readers_(limits_.reader_threads, 2 * limits_.live_streams + 4, std::move(starter)) {
  if (!limits_.resident_bytes) limits_.resident_bytes = resident_bytes_of_process;
}

void BodyStreams::wait_for_memory() {
  std::uint64_t baseline = 0;
  {
    std::lock_guard lock(mutex_);
    baseline = baseline_bytes_;
  }
  auto until = std::chrono::steady_clock::now() + limits_.trickle;
  while (limits_.resident_bytes() > baseline + limits_.memory_budget_bytes) {
    if (std::chrono::steady_clock::now() >= until) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void BodyStreams::admit(std::shared_ptr<ResponseBodyStream> source, Start start, Refuse refuse) {
  Waiting waiting{std::move(source), std::move(start), std::move(refuse)};
  {
    std::lock_guard lock(mutex_);
    if (live_ >= limits_.live_streams || !waiting_.empty()) {
      if (waiting_.size() >= limits_.waiting_streams) {
        waiting.source.reset();
      } else {
        waiting_.push_back(std::move(waiting));
        return;
      }
    } else {
      if (live_++ == 0) baseline_bytes_ = limits_.resident_bytes();
    }
  }
  if (!waiting.source) {
    waiting.refuse();
    return;
  }
  open(std::move(waiting));
}

void BodyStreams::open(Waiting waiting) {
  // No reader thread at all (the system refuses to start one): an error answer, never a stream
  // that cannot be filled.
  if (!readers_.can_run()) {
    release_slot();
    waiting.refuse();
    return;
  }
  waiting.start(new_body_input_stream(std::move(waiting.source), shared_from_this()));
}

void BodyStreams::release_slot() {
  std::lock_guard lock(mutex_);
  if (live_ > 0) --live_;
  if (waiting_.empty() || start_posted_) return;
  // The next answer is given from the main loop, never from inside a read of another stream.
  start_posted_ = true;
  auto* weak = new std::weak_ptr<BodyStreams>(weak_from_this());
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        if (auto streams = static_cast<std::weak_ptr<BodyStreams>*>(data)->lock()) streams->start_waiting();
        return G_SOURCE_REMOVE;
      },
      weak, [](gpointer data) { delete static_cast<std::weak_ptr<BodyStreams>*>(data); });
}

void BodyStreams::start_waiting() {
  for (;;) {
    Waiting next;
    {
      std::lock_guard lock(mutex_);
      start_posted_ = false;
      if (waiting_.empty() || live_ >= limits_.live_streams) return;
      next = std::move(waiting_.front());
      waiting_.pop_front();
      ++live_;
    }
    open(std::move(next));
  }
}

std::size_t BodyStreams::live() const {
  std::lock_guard lock(mutex_);
  return live_;
}

std::size_t BodyStreams::waiting() const {
  std::lock_guard lock(mutex_);
  return waiting_.size();
}

std::shared_ptr<BodyStreams> body_streams() {
  // Never destroyed: a reader stuck on slow storage must not hold up the end of the process.
  static auto* streams = new std::shared_ptr<BodyStreams>(std::make_shared<BodyStreams>());
  return *streams;
}

}  // namespace shell::gtk
