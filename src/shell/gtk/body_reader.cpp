/*
 * Reads a GInputStream to its end in pieces of kBodyPieceBytes, in either of two ways; in both, an
 * empty piece marks the end. read_stream chains asynchronous reads through a heap BodyReader. Each
 * completion appends its piece and issues the next read, so only one read is ever in flight.
 * finish releases the stream, calls the callback and frees the reader. read_stream_here loops over
 * blocking reads and also charges each new byte to a ByteBudget share.
 */
#include "shell/gtk/body_reader.h"

#include <algorithm>

#include "shell/command.h"

namespace shell::gtk {

namespace {

constexpr gsize kPieceSize = kBodyPieceBytes;

// Owned by the chain of reads: it lives from read_stream until finish deletes it, and `done` is
// called exactly once.
struct BodyReader {
  GInputStream* stream = nullptr;
  std::size_t limit = 0;
  std::string too_large;
  std::vector<std::uint8_t> body;
  std::function<void(base::Result<std::vector<std::uint8_t>>)> done;
};

void read_next_piece(BodyReader* reader);

// The reader is deleted only after `done` returns, and no read is outstanding by then, so nothing
// touches it afterwards.
void finish(BodyReader* reader, base::Result<std::vector<std::uint8_t>> result) {
  g_object_unref(reader->stream);
  reader->done(std::move(result));
  delete reader;
}

void on_piece(GObject* source, GAsyncResult* result, gpointer data) {
  auto* reader = static_cast<BodyReader*>(data);
  GError* error = nullptr;
  GBytes* piece = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &error);
  // A null piece means the read failed. The stream's message, or a fallback when it gave none, is
  // wrapped by body_unreadable_error, and the bytes read so far are dropped.
  if (!piece) {
    std::string why = error ? error->message : "the stream ended with an error";
    if (error) g_error_free(error);
    finish(reader, base::make_error(body_unreadable_error(why)));
    return;
  }
  gsize size = 0;
  auto* bytes = static_cast<const std::uint8_t*>(g_bytes_get_data(piece, &size));
  if (size == 0) {
    g_bytes_unref(piece);
    finish(reader, std::move(reader->body));
    return;
  }
  // The limit is checked before appending and no further read is issued. A 300 KiB body under a
  // 256 KiB limit stops at the piece that would cross 256 KiB.
  if (reader->body.size() + size > reader->limit) {
    g_bytes_unref(piece);
    finish(reader, base::make_error(reader->too_large));
    return;
  }
  reader->body.insert(reader->body.end(), bytes, bytes + size);
  g_bytes_unref(piece);
  read_next_piece(reader);
}

void read_next_piece(BodyReader* reader) {
  g_input_stream_read_bytes_async(reader->stream, kPieceSize, G_PRIORITY_DEFAULT, nullptr, on_piece, reader);
}

}  // namespace

base::Result<std::vector<std::uint8_t>> read_stream_here(GInputStream* stream, std::size_t limit, const std::string& too_large,
                                                   ByteBudget::Share& share, const std::string& busy) {
  std::vector<std::uint8_t> body;
  // Only bytes past `counted` are charged. With 200 KiB declared and a 200 KiB body the share
  // never grows; with 0 declared every piece grows it by its size.
  std::size_t counted = share.bytes();  // a declared length taken before the read
  for (;;) {
    GError* error = nullptr;
    GBytes* piece = g_input_stream_read_bytes(stream, kPieceSize, nullptr, &error);
    if (!piece) {
      std::string why = error ? error->message : "the stream ended with an error";
      if (error) g_error_free(error);
      return base::make_error(body_unreadable_error(why));
    }
    gsize size = 0;
    auto* bytes = static_cast<const std::uint8_t*>(g_bytes_get_data(piece, &size));
    if (size == 0) {
      g_bytes_unref(piece);
      return body;
    }
    if (body.size() + size > limit) {
      g_bytes_unref(piece);
      return base::make_error(too_large);
    }
    std::size_t end = body.size() + size;
    // On `busy` or `too_large`, what was already charged stays in the share until the share is
    // released.
    if (end > counted && !share.grow(end - counted)) {
      g_bytes_unref(piece);
      return base::make_error(busy);
    }
    counted = std::max(counted, end);
    body.insert(body.end(), bytes, bytes + size);
    g_bytes_unref(piece);
  }
}

void read_stream(GInputStream* stream, std::size_t limit, std::string too_large,
                 std::function<void(base::Result<std::vector<std::uint8_t>>)> done) {
  // With its own reference the caller may unref the stream right after this returns; the reference
  // is dropped in finish.
  g_object_ref(stream);
  read_next_piece(new BodyReader{stream, limit, std::move(too_large), {}, std::move(done)});
}

}  // namespace shell::gtk
