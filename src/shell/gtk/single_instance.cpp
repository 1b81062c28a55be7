/*
 * Decides whether this process is the first instance by taking an exclusive flock on a lock file,
 * then either serves a Unix socket or hands its launch to the holder over it. The first instance
 * starts a GSocketService whose incoming handler reads each connection asynchronously into an
 * Incoming. It parses the JSON with "args" and "cwd", writes "1" back and passes the values to the
 * callback while the Shell is alive. A later instance writes the same JSON, shuts down its writing
 * side so the reader sees end of stream, and waits for the one confirmation byte, retrying until
 * its deadline.
 */
#include "shell/gtk/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gio/gio.h>
#include <gio/gunixsocketaddress.h>
#include <glib/gstdio.h>

#include <cerrno>
#include <chrono>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include "shell/json.h"

namespace shell::gtk {

namespace {

// A launch message larger than this is not a launch message.
constexpr std::size_t kMessageLimit = 1 << 20;

// Splits /proc/self/cmdline, where each argument ends with a NUL, into arguments; the last NUL
// only ends the loop, so "a\0b\0" gives {"a", "b"} with no empty entry after them, while an empty
// argument in the middle is kept as "".
std::vector<std::string> own_arguments() {
  std::ifstream file("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  std::size_t start = 0;
  while (start < all.size()) {
    auto end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    args.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  return args;
}

// g_get_current_dir returns a newly allocated string, so it is copied into the result before
// g_free.
std::string working_folder() {
  char* folder = g_get_current_dir();
  std::string result = folder;
  g_free(folder);
  return result;
}

// Shared by every connection of the one service; the weak reference lets a launch that arrives
// after the Shell is gone still be read and closed, only without the callback.
struct Listener {
  std::weak_ptr<Shell> shell;
  SecondLaunchCallback on_second_launch;
};

// One connection's state, owned by its chain of reads from on_incoming until on_launch_piece
// deletes it; it holds its own reference to the connection.
struct Incoming {
  Listener* listener;
  GSocketConnection* connection;
  std::string message;
};

void read_launch(Incoming* incoming);

// Each call takes one read result: a non-empty piece that keeps the message within kMessageLimit
// is appended and the next read begun. An empty piece (end of stream), a failed read (null) or a
// piece that would pass the limit ends reading, and that last piece is dropped whole, so an
// oversized message is judged cut short.
void on_launch_piece(GObject* source, GAsyncResult* result, gpointer data) {
  auto* incoming = static_cast<Incoming*>(data);
  GBytes* piece = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, nullptr);
  gsize size = piece ? g_bytes_get_size(piece) : 0;
  if (size > 0 && incoming->message.size() + size <= kMessageLimit) {
    incoming->message.append(static_cast<const char*>(g_bytes_get_data(piece, nullptr)), size);
    g_bytes_unref(piece);
    read_launch(incoming);
    return;
  }
  if (piece) g_bytes_unref(piece);
  auto parsed = parse_json(incoming->message);
  // Valid only for a JSON object whose "args" is a list of strings and "cwd" a string; anything
  // else gets neither confirmation nor callback, and the sender keeps retrying until its deadline.
  bool valid = parsed && parsed.value().is_object();
  std::vector<std::string> args;
  std::string cwd;
  if (valid) {
    auto read_args = read_field(parsed.value(), "args", read_string_list);
    auto read_cwd = read_field(parsed.value(), "cwd", read_string);
    valid = read_args && read_cwd;
    if (valid) {
      args = std::move(read_args).value();
      cwd = std::move(read_cwd).value();
    }
  }
  if (valid) {
    // The confirmation lets the later launch exit knowing it was heard.
    GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(incoming->connection));
    g_output_stream_write_all(out, "1", 1, nullptr, nullptr, nullptr);
  }
  // The connection is closed and released on every path before the callback runs.
  g_io_stream_close(G_IO_STREAM(incoming->connection), nullptr, nullptr);
  g_object_unref(incoming->connection);
  auto shell = incoming->listener->shell.lock();
  if (valid && shell) incoming->listener->on_second_launch(std::move(args), std::move(cwd));
  delete incoming;
}

// Asks for up to 64 KiB; the callback comes back here for the next piece, so each connection has
// only one read outstanding.
void read_launch(Incoming* incoming) {
  GInputStream* in = g_io_stream_get_input_stream(G_IO_STREAM(incoming->connection));
  g_input_stream_read_bytes_async(in, 64 * 1024, G_PRIORITY_DEFAULT, nullptr, on_launch_piece, incoming);
}

// The service drops its reference to the connection once this handler returns, so the extra
// reference keeps it alive for the reads; TRUE marks the connection as handled.
gboolean on_incoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer data) {
  read_launch(new Incoming{static_cast<Listener*>(data), G_SOCKET_CONNECTION(g_object_ref(connection)), {}});
  return TRUE;
}

base::Result<void> listen_for_launches(const std::shared_ptr<Shell>& shell, const std::string& socket_path,
                                 SecondLaunchCallback on_second_launch) {
  // A socket file left by an instance that died is stale: we hold the lock, so nobody listens.
  g_unlink(socket_path.c_str());
  GSocketService* service = g_socket_service_new();
  GSocketAddress* address = g_unix_socket_address_new(socket_path.c_str());
  GError* error = nullptr;
  gboolean added = g_socket_listener_add_address(G_SOCKET_LISTENER(service), address, G_SOCKET_TYPE_STREAM,
                                                 G_SOCKET_PROTOCOL_DEFAULT, nullptr, nullptr, &error);
  g_object_unref(address);
  // The error text is copied before the GError is freed, and the service that never started is
  // released.
  if (!added) {
    std::string message = "failed to listen for later launches: " + std::string(error->message);
    g_error_free(error);
    g_object_unref(service);
    return base::make_error(message);
  }
  // The listener and the service live as long as the process.
  auto* listener = new Listener{shell, std::move(on_second_launch)};
  g_signal_connect(service, "incoming", G_CALLBACK(on_incoming), listener);
  g_socket_service_start(service);
  return {};
}

// The message is built once and the same text is sent on each attempt.
base::Result<void> tell_first_instance(const std::string& socket_path, std::chrono::seconds answer_time) {
  Json message = Json::object();
  message["args"] = own_arguments();
  message["cwd"] = working_folder();
  std::string text = to_json_text(message);
  // The first instance may hold the lock a moment before it listens: try again until the time is
  // up. Every read and write is timed, so an instance that takes the connection and never answers
  // cannot hold this launch.
  const auto deadline = std::chrono::steady_clock::now() + answer_time;
  std::string last_error = "no answer";
  while (std::chrono::steady_clock::now() < deadline) {
    // With 2.3 s left each timed step gets 3 s; std::max keeps the value at 1 or more even when
    // the time left has just run out, because 0 would mean no timeout to GIO.
    auto left = std::chrono::ceil<std::chrono::seconds>(deadline - std::chrono::steady_clock::now());
    GSocketClient* client = g_socket_client_new();
    g_socket_client_set_timeout(client, static_cast<guint>(std::max<long long>(left.count(), 1)));
    GSocketAddress* address = g_unix_socket_address_new(socket_path.c_str());
    GError* error = nullptr;
    GSocketConnection* connection =
        g_socket_client_connect(client, G_SOCKET_CONNECTABLE(address), nullptr, &error);
    g_object_unref(address);
    g_object_unref(client);
    if (connection) {
      GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(connection));
      gboolean sent = g_output_stream_write_all(out, text.data(), text.size(), nullptr, nullptr, &error);
      // Shutting down only the writing side ends the stream for the first instance, which reads
      // until end of stream, while reading stays open for the confirmation.
      if (sent) g_socket_shutdown(g_socket_connection_get_socket(connection), FALSE, TRUE, nullptr);
      char confirmation = 0;
      gssize got = sent ? g_input_stream_read(g_io_stream_get_input_stream(G_IO_STREAM(connection)), &confirmation, 1,
                                              nullptr, &error)
                        : -1;
      g_io_stream_close(G_IO_STREAM(connection), nullptr, nullptr);
      g_object_unref(connection);
      // Success only on exactly one byte '1'; zero bytes with no error means the listener closed
      // first, as it does for an invalid or oversized message, and the loop tries again.
      if (got == 1 && confirmation == '1') return {};
      if (got == 0 && !error) last_error = "the connection was closed without a confirmation";
    }
    // The error may come from connecting, writing or reading; a failed connect, as when nobody
    // listens yet, leaves its text as the reason given at the deadline.
    if (error) {
      last_error = error->message;
      g_error_free(error);
    }
    // Spaces the attempts while the first instance may still be setting up its socket.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return base::make_error("another instance is running but did not answer within " + std::to_string(answer_time.count()) +
                    " s: " + last_error);
}

}  // namespace

base::Result<bool> claim_instance(const std::shared_ptr<Shell>& shell, const std::string& folder,
                            SecondLaunchCallback on_second_launch, std::chrono::seconds answer_time) {
  if (g_mkdir_with_parents(folder.c_str(), 0700) != 0) return base::make_error("failed to create the folder " + folder);
  std::string lock_path = folder + "/instance.lock";
  std::string socket_path = folder + "/instance.sock";
  int lock = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock < 0) return base::make_error("failed to open " + lock_path + ": " + std::strerror(errno));
  // The flock belongs to this open file description, so it lasts while this descriptor is open and
  // ends when the process does.
  if (flock(lock, LOCK_EX | LOCK_NB) == 0) {
    // The descriptor stays open, and the lock held, for the rest of the process.
    auto listening = listen_for_launches(shell, socket_path, std::move(on_second_launch));
    if (!listening) return std::move(listening).take_error();
    return true;
  }
  // errno is saved before close can change it; only EWOULDBLOCK, a lock held elsewhere, leads to
  // telling the first instance, and any other failure is returned as an error.
  int lock_error = errno;
  close(lock);
  if (lock_error != EWOULDBLOCK) return base::make_error("failed to lock " + lock_path + ": " + std::strerror(lock_error));
  auto told = tell_first_instance(socket_path, answer_time);
  if (!told) return std::move(told).take_error();
  return false;
}

}  // namespace shell::gtk
