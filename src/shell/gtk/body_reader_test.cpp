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

base::Result<std::vector<std::uint8_t>> read_all(GInputStream* stream, std::size_t limit) {
  std::optional<base::Result<std::vector<std::uint8_t>>> outcome;
  read_stream(stream, limit, "too large", [&](base::Result<std::vector<std::uint8_t>> result) { outcome = std::move(result); });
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

// Read on the calling thread, a body counts against the budget piece by piece: it stops as soon as
// the budget cannot hold the next piece, and what it read stays counted while its share lives.
TEST(BodyReader, AWorkerReadCountsTheBodyAgainstTheBudget) {
  struct Case {
    std::size_t body;
    std::size_t declared;  // taken before the read, as a declared length is
    std::size_t budget;
    std::size_t limit;
    const char* error;  // null: read whole
    std::size_t held;   // by the share afterwards
  };
  const std::size_t k = 1024;
  const Case cases[] = {
      {200 * k, 0, 1024 * k, 1024 * k, nullptr, 200 * k},
      {200 * k, 200 * k, 200 * k, 1024 * k, nullptr, 200 * k},
      {0, 0, 16, 16, nullptr, 0},
      {200 * k, 0, 100 * k, 1024 * k, "busy", 64 * k},
      {300 * k, 0, 1024 * k, 256 * k, "too large", 256 * k},
  };
  for (const auto& c : cases) {
    ByteBudget budget(c.budget);
    auto share = budget.take(c.declared);
    ASSERT_TRUE(share);
    GInputStream* stream = memory_stream(c.body);
    auto read = read_stream_here(stream, c.limit, "too large", *share, "busy");
    g_object_unref(stream);
    if (c.error) {
      ASSERT_FALSE(read.ok()) << c.body;
      EXPECT_EQ(read.error(), c.error);
    } else {
      ASSERT_TRUE(read.ok()) << read.error();
      EXPECT_EQ(read.value().size(), c.body);
    }
    EXPECT_EQ(budget.held(), c.held) << c.body;
    share.reset();
    EXPECT_EQ(budget.held(), 0u);
  }

  auto* broken = static_cast<BrokenStream*>(g_object_new(broken_stream_get_type(), nullptr));
  broken->left = 100 * k;
  ByteBudget budget(1024 * k);
  auto share = budget.take(0);
  auto failed = read_stream_here(G_INPUT_STREAM(broken), 1024 * k, "too large", *share, "busy");
  g_object_unref(broken);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "the request body could not be read: the peer went away");
}

}  // namespace
}  // namespace shell::gtk
