#include "shell/gtk/body_stream.h"

#include <glib-unix.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace shell::gtk {
namespace {

constexpr std::size_t kBlockBytes = 256 * 1024;
constexpr std::size_t kBufferBytes = 1024 * 1024;

// The bytes read ahead of the web view. `wake` (an eventfd) is readable while bytes are ready or
// the source has ended; it is signalled and drained under the lock, so it never disagrees with
// the buffer.
class ReadAhead {
 public:
  explicit ReadAhead(std::shared_ptr<ResponseBodyStream> source)
      : source_(std::move(source)), wake_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
    reader_ = std::thread([this] { fill(); });
  }

  ~ReadAhead() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
    }
    room_.notify_all();
    reader_.join();
    if (wake_ >= 0) ::close(wake_);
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

  // Waits for bytes, then copies them (for blocking reads).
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
      room_.notify_one();
      return static_cast<gssize>(n);
    }
    if (failed_) return -1;
    if (ended_) return 0;
    would_block = true;
    return -1;
  }

  void fill() {
    std::vector<char> block(kBlockBytes);
    for (;;) {
      {
        std::unique_lock lock(mutex_);
        room_.wait(lock, [this] { return closed_ || ready() < kBufferBytes; });
        if (closed_) return;
      }
      auto got = source_->read(block.data(), block.size());
      std::lock_guard lock(mutex_);
      if (!got) {
        failed_ = true;
      } else if (*got == 0) {
        ended_ = true;
      } else {
        buffer_.append(block.data(), *got);
      }
      signal();
      filled_.notify_all();
      if (ended_ || failed_) return;
    }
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
  int wake_;
  std::mutex mutex_;
  std::condition_variable room_;
  std::condition_variable filled_;
  std::string buffer_;
  std::size_t offset_ = 0;
  bool ended_ = false;
  bool failed_ = false;
  bool closed_ = false;
  std::thread reader_;
};

struct BodyInputStream {
  GInputStream parent;
  ReadAhead* read_ahead;
};

struct BodyInputStreamClass {
  GInputStreamClass parent_class;
};

gpointer parent_class = nullptr;

ReadAhead& read_ahead_of(gpointer stream) { return *reinterpret_cast<BodyInputStream*>(stream)->read_ahead; }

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
  delete self->read_ahead;
  self->read_ahead = nullptr;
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

}  // namespace

GInputStream* new_body_input_stream(std::shared_ptr<ResponseBodyStream> source) {
  auto* stream = static_cast<BodyInputStream*>(g_object_new(body_input_stream_get_type(), nullptr));
  stream->read_ahead = new ReadAhead(std::move(source));
  return G_INPUT_STREAM(stream);
}

}  // namespace shell::gtk
