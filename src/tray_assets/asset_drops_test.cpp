// Files stored straight from a drop: the same content name, extension and answer as a chunked
// upload of the same bytes, read in pieces no larger than a chunk; a piece that cannot be read, or
// a file that ends early, leaves nothing behind; the upload's own errors come through unchanged. A
// new file's name is told before the file takes it; a file a drop stored that nothing holds is
// removed, with its thumbnail unless the content is stored under another name.

#include "tray_assets/asset_drops.h"

#include <cerrno>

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

// The name is told while nothing is stored under it yet, so a record of it made then is never
// late, and what the telling answers is held until the file has its name; when that record
// fails, nothing is stored. Content the store holds already is told too, before the store looks
// for it: a removal of that file either comes before the look, or keeps it for the record.
TEST_F(AssetDropsTest, AFileIsToldBeforeItTakesItsNameOrIsFoundStoredAndHeldUntilThen) {
  std::string content = "dropped bytes";
  std::string id = asset_id_of(content);
  std::string name = id + ".txt";
  std::vector<std::string> told;
  auto state = [&] { return fs.file(path_of(id, name)) ? " present" : " absent"; };
  auto tell = [&](const std::string& stored) -> base::Result<StoringHold> {
    told.push_back(stored + state());
    return StoringHold(nullptr, [&, stored](void*) { told.push_back(stored + state() + " at release"); });
  };
  ASSERT_TRUE(store_read_file(*store, content.size(), "", "txt", reader(content), tell).ok());
  EXPECT_EQ(told, (std::vector<std::string>{name + " absent", name + " present at release"}));
  told.clear();
  ASSERT_TRUE(store_read_file(*store, content.size(), "", "txt", reader(content), tell).value().existed);
  EXPECT_EQ(told, (std::vector<std::string>{name + " present", name + " present at release"}));
  // Removed between the telling and the look: stored anew.
  told.clear();
  auto tell_then_remove = [&](const std::string& stored) -> base::Result<StoringHold> {
    auto hold = tell(stored);
    EXPECT_TRUE(remove_dropped_file(*store, stored).ok());
    return hold;
  };
  auto again = store_read_file(*store, content.size(), "", "txt", reader(content), tell_then_remove);
  ASSERT_TRUE(again.ok());
  EXPECT_FALSE(again.value().existed);
  EXPECT_EQ(told, (std::vector<std::string>{name + " present", name + " present at release"}));

  auto refuse = [](const std::string&) -> base::Result<StoringHold> { return base::make_error("journal:write:StorageFull"); };
  std::string other = "other bytes";
  EXPECT_EQ(store_read_file(*store, other.size(), "", "txt", reader(other), refuse).error(), "journal:write:StorageFull");
  EXPECT_FALSE(fs.file(path_of(asset_id_of(other), asset_id_of(other) + ".txt")));
  EXPECT_TRUE(incoming().empty());
}

TEST_F(AssetDropsTest, RemovesADroppedFileAndItsThumbnailUnlessTheContentStaysUnderAnotherName) {
  std::string id = asset_id_of("photo");
  auto file = [&](const std::string& ext) { return path_of(id, id + "." + ext); };
  for (const char* ext : {"png", "bin", "thumb.webp"}) fs.add_file(file(ext), "photo");
  ASSERT_TRUE(remove_dropped_file(*store, id + ".png").ok());
  EXPECT_FALSE(fs.file(file("png")));
  EXPECT_TRUE(fs.file(file("thumb.webp")));  // "<id>.bin" still shows it
  ASSERT_TRUE(remove_dropped_file(*store, id + ".bin").ok());
  EXPECT_FALSE(fs.file(file("thumb.webp")));
  EXPECT_TRUE(remove_dropped_file(*store, id + ".bin").ok());  // gone already

  EXPECT_EQ(remove_dropped_file(*store, "../" + id + ".png").error(), "invalid-name");
  EXPECT_EQ(remove_dropped_file(*store, id + ".thumb.webp").error(), "invalid-name");
  fs.add_file(file("jpg"), "photo");
  fs.fail(file_system::FileOp::RemoveFile, EACCES, id + ".jpg");
  EXPECT_EQ(remove_dropped_file(*store, id + ".jpg").error(), "remove:PermissionDenied");
}

}  // namespace
}  // namespace tray_assets
