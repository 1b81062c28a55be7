// Files stored straight from a drop: the same content name, extension and answer as a chunked
// upload of the same bytes, read in pieces no larger than a chunk; a piece that cannot be read, or
// a file that ends early, leaves nothing behind; the upload's own errors come through unchanged.

#include "tray_assets/asset_drops.h"

#include <gtest/gtest.h>

#include "tray_assets/asset_uploads.h"
#include "tray_assets/content_hash.h"
#include "tray_assets/test_store.h"

namespace tray_assets {
namespace {

class AssetDropsTest : public ::testing::Test, public TestStore {
 protected:
  // Reads `content` like a dropped file; records the pieces asked for.
  ReadPiece reader(const std::string& content) {
    return [this, content](std::uint64_t offset, std::uint64_t length) -> base::Result<std::vector<std::uint8_t>> {
      asked.emplace_back(offset, length);
      if (offset >= content.size()) return std::vector<std::uint8_t>{};
      auto end = std::min<std::uint64_t>(content.size(), offset + length);
      return std::vector<std::uint8_t>(content.begin() + static_cast<std::ptrdiff_t>(offset),
                                       content.begin() + static_cast<std::ptrdiff_t>(end));
    };
  }
  std::vector<std::string> incoming() { return fs.names(*store->dir / ".incoming"); }
  std::vector<std::pair<std::uint64_t, std::uint64_t>> asked;
};

TEST_F(AssetDropsTest, StoresTheFileLikeAnUploadOfItsBytes) {
  std::string content(kMaxChunkBytes * 2 + 5, 'x');
  content[7] = 'y';
  auto info = store_read_file(*store, content.size(), "", " .TXT ", reader(content));
  ASSERT_TRUE(info.ok()) << info.error();
  std::string hash = asset_id_of(content);
  EXPECT_EQ(to_json(info.value()).dump(), R"({"id":")" + hash + R"(","ext":"txt","name":")" + hash + R"(.txt","bytes":)" +
                                               std::to_string(content.size()) + R"(,"existed":false,"hasThumb":false})");
  EXPECT_EQ(fs.file(path_of(hash, hash + ".txt")), content);
  EXPECT_EQ(asked, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{
                       {0, kMaxChunkBytes}, {kMaxChunkBytes, kMaxChunkBytes}, {2 * kMaxChunkBytes, 5}}));
  EXPECT_TRUE(incoming().empty());

  // The same content again is found stored; an image's MIME names its extension.
  auto again = store_read_file(*store, content.size(), "", "txt", reader(content));
  ASSERT_TRUE(again.ok());
  EXPECT_TRUE(again.value().existed);
  EXPECT_EQ(store_read_file(*store, 3, "image/jpeg", "png", reader("abc")).value().ext, "jpg");
}

TEST_F(AssetDropsTest, FailuresLeaveNothingBehind) {
  struct Case {
    const char* what;
    std::uint64_t size;
    ReadPiece read;
    const char* error;
  };
  auto failing_at = [](std::uint64_t at, std::string error) -> ReadPiece {
    return [at, error](std::uint64_t offset, std::uint64_t length) -> base::Result<std::vector<std::uint8_t>> {
      if (offset >= at) return base::make_error(error);
      return std::vector<std::uint8_t>(length, 'a');
    };
  };
  const Case cases[] = {
      {"changed on the second piece", kMaxChunkBytes + 10, failing_at(kMaxChunkBytes, "changed"), "read-failed:changed"},
      {"gone at once", 10, failing_at(0, "unknown drop file"), "read-failed:unknown drop file"},
      {"ends early", 10, reader("abc"), "read-failed:changed"},
      {"empty", 0, reader(""), "empty"},
      {"too large", kMaxUploadBytes + 1, reader("a"), "too-large"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto stored = store_read_file(*store, c.size, "", "bin", c.read);
    ASSERT_FALSE(stored.ok());
    EXPECT_EQ(stored.error(), c.error);
    EXPECT_TRUE(incoming().empty());
    EXPECT_TRUE(store->sessions.empty());
  }
}

}  // namespace
}  // namespace tray_assets
