// A request body is read whole, or refused: a read that fails part-way answers the stream's error
// instead of passing on what came before it, and a body past its limit is refused without being
// read to its end.
#include "shell/gtk/body_reader.h"

#include <optional>

#include <gtest/gtest.h>

namespace shell::gtk {
namespace {

// A stream that gives `good` bytes and then fails.
struct BrokenStream {
  GInputStream parent;
  gsize left;
};
struct BrokenStreamClass {
  GInputStreamClass parent_class;
};

G_DEFINE_TYPE(BrokenStream, broken_stream, G_TYPE_INPUT_STREAM)

gssize broken_read(GInputStream* stream, void* buffer, gsize count, GCancellable*, GError** error) {
  auto* self = reinterpret_cast<BrokenStream*>(stream);
  if (self->left == 0) {
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_CONNECTION_CLOSED, "the peer went away");
    return -1;
  }
  gsize n = std::min(count, self->left);
  std::fill_n(static_cast<char*>(buffer), n, 'x');
  self->left -= n;
  return static_cast<gssize>(n);
}

void broken_stream_class_init(BrokenStreamClass* klass) { G_INPUT_STREAM_CLASS(klass)->read_fn = broken_read; }
void broken_stream_init(BrokenStream* self) { self->left = 0; }

Result<std::vector<std::uint8_t>> read_all(GInputStream* stream, std::size_t limit) {
  std::optional<Result<std::vector<std::uint8_t>>> outcome;
  read_stream(stream, limit, "too large", [&](Result<std::vector<std::uint8_t>> result) { outcome = std::move(result); });
  g_object_unref(stream);
  while (!outcome) g_main_context_iteration(nullptr, TRUE);
  return std::move(*outcome);
}

GInputStream* memory_stream(std::size_t size) {
  GBytes* bytes = g_bytes_new_take(g_malloc0(size), size);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  return stream;
}

TEST(BodyReader, ReadsWholeBodiesAndRefusesBrokenOrOversizedOnes) {
  auto whole = read_all(memory_stream(200 * 1024), 1 << 20);
  ASSERT_TRUE(whole.ok());
  EXPECT_EQ(whole.value().size(), 200u * 1024);

  auto* broken = static_cast<BrokenStream*>(g_object_new(broken_stream_get_type(), nullptr));
  broken->left = 100 * 1024;
  auto failed = read_all(G_INPUT_STREAM(broken), 1 << 20);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "the request body could not be read: the peer went away");

  auto large = read_all(memory_stream(300 * 1024), 256 * 1024);
  ASSERT_FALSE(large.ok());
  EXPECT_EQ(large.error(), "too large");
}

}  // namespace
}  // namespace shell::gtk
