// Direct puts of originals and thumbnails: their checks in order, storing under the content name,
// finding what is stored already (and repairing a damaged file of the same size), the answers'
// thumbnail flag, file-system failures, and a power loss at every write step.

#include "tray_assets/asset_puts.h"

#include <cerrno>

#include <gtest/gtest.h>

#include "tray_assets/content_hash.h"
#include "tray_assets/test_store.h"

namespace tray_assets {
namespace {

using file_system::FileOp;

// The fixture's fs is used below to read files, count calls, inject errors and simulate crashes.
class AssetPutsTest : public ::testing::Test, public TestStore {};

TEST_F(AssetPutsTest, OriginalIsStoredUnderItsContentNameOnceThenFound) {
  // 16 bytes long, which is the "bytes":16 in the expected answer.
  std::string png = "\x89PNG image bytes";
  std::string id = asset_id_of(png);
  // A padded, mixed-case MIME type still maps to "png".
  auto first = put_original(*store, png, " Image/PNG ");
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_EQ(to_json(first.value()).dump(),
            R"({"id":")" + id + R"(","ext":"png","name":")" + id + R"(.png","bytes":16,"existed":false,"hasThumb":false})");
  EXPECT_EQ(fs.file(path_of(id, id + ".png")), png);

  // Calls are cleared so the second put can be shown to change nothing: the stored file already
  // holds the content, so it is not written again.
  fs.clear_calls();
  auto second = put_original(*store, png, "image/png");
  ASSERT_TRUE(second.ok());
  EXPECT_TRUE(second.value().existed);
  EXPECT_EQ(fs.changing_calls(), 0);
  // Only the original is in its subfolder; no temporary file is left behind.
  EXPECT_EQ(fs.names(path_of(id, "")), std::vector<std::string>{id + ".png"});
}

TEST_F(AssetPutsTest, StoredFileOfWrongSizeOrDamagedContentIsReplaced) {
  std::string jpg(1000, 'j');
  std::string id = asset_id_of(jpg);
  // Two damaged forms. A file of the wrong size fails the size check alone, while one of the right
  // size with the wrong content is caught only by hashing.
  for (std::string stored : {std::string("truncated"), std::string(1000, 'X')}) {
    fs.add_file(path_of(id, id + ".jpg"), stored);
    auto put = put_original(*store, jpg, "image/jpeg");
    ASSERT_TRUE(put.ok()) << put.error();
    // A replacement counts as a new write, so existed is false.
    EXPECT_FALSE(put.value().existed);
    EXPECT_EQ(fs.file(path_of(id, id + ".jpg")), jpg);
  }
}

TEST_F(AssetPutsTest, OriginalChecksInOrder) {
  struct Case {
    std::string body;
    std::string mime;
    bool dir;
    std::string error;
  };
  // Each case fails one check after passing the earlier ones, and an empty call list shows every
  // refusal comes before the disk is touched. The empty body with an unknown type shows that
  // "empty" is checked first.
  const Case cases[] = {
      {"", "application/x-unknown", true, "empty"},
      {std::string(kMaxOriginalPutBytes + 1, 'a'), "image/png", true, "too-large"},
      {"bytes", "image/heic", true, "unsupported-type"},
      {"bytes", "", true, "unsupported-type"},
      {"bytes", "image/gif", false, "tray assets dir unavailable"},
  };
  auto no_dir = make(std::nullopt);
  for (const auto& c : cases) {
    fs.clear_calls();
    auto put = put_original(c.dir ? *store : *no_dir, c.body, c.mime);
    ASSERT_FALSE(put.ok());
    EXPECT_EQ(put.error(), c.error);
    EXPECT_TRUE(fs.calls().empty()) << c.error;
  }
  // A body of exactly kMaxOriginalPutBytes is still accepted: the limit is inclusive.
  EXPECT_TRUE(put_original(*store, std::string(kMaxOriginalPutBytes, 'a'), "image/png").ok());
}

TEST_F(AssetPutsTest, ThumbnailNeedsItsOriginalAndAWebpBody) {
  std::string original = "original";
  std::string id = asset_id_of(original);
  std::string thumb = webp_body(12);
  EXPECT_EQ(put_thumb(*store, id, thumb).error(), "no-original");
  // Neither file counts as the original. The sweep removes the temporary file, and "other.png"
  // lacks the "<id>." prefix.
  fs.add_file(path_of(id, id + ".png.tmp-1-2"), original);
  fs.add_file(path_of(id, "other.png"), original);
  EXPECT_EQ(put_thumb(*store, id, thumb).error(), "no-original");  // the sweep took the temporary

  ASSERT_TRUE(put_original(*store, original, "image/png").ok());
  auto put = put_thumb(*store, id, thumb);
  ASSERT_TRUE(put.ok()) << put.error();
  EXPECT_EQ(to_json(put.value()).dump(), R"({"id":")" + id + R"(","ext":"webp","name":")" + id +
                                              R"(.thumb.webp","bytes":12,"existed":false,"hasThumb":true})");
  EXPECT_EQ(fs.file(path_of(id, id + ".thumb.webp")), thumb);
  EXPECT_TRUE(put_thumb(*store, id, thumb).value().existed);
  // Once the thumbnail is stored, a repeated put of its original reports it.
  EXPECT_TRUE(put_original(*store, original, "image/png").value().has_thumb);
}

TEST_F(AssetPutsTest, ThumbnailChecksComeBeforeTheFolder) {
  std::string id(32, 'a');
  auto no_dir = make(std::nullopt);
  struct Case {
    std::string id;
    std::string body;
    std::string error;
  };
  // Every call goes to the folderless store, so reaching the last case shows the id and body
  // checks come before the folder check.
  const Case cases[] = {
      {"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", webp_body(12), "invalid-id"},
      {"../" + id.substr(3), webp_body(12), "invalid-id"},
      {id, webp_body(11), "invalid-thumb"},
      {id, webp_body(kMaxThumbBytes + 1), "invalid-thumb"},
      {id, "RIFF0000WEBQ", "invalid-thumb"},
      {id, "RIFX0000WEBP", "invalid-thumb"},
      {id, webp_body(12), "tray assets dir unavailable"},
  };
  for (const auto& c : cases) {
    fs.clear_calls();
    EXPECT_EQ(put_thumb(*no_dir, c.id, c.body).error(), c.error);
    EXPECT_TRUE(fs.calls().empty());
  }
}

TEST_F(AssetPutsTest, WriteFailuresAreDescribedAndLeaveNothingBehind) {
  std::string png = "png";
  std::string id = asset_id_of(png);
  // ENOSPC on append fails while the temporary file is written; EACCES on rename fails at the
  // final replacement.
  fs.fail(FileOp::Append, ENOSPC);
  EXPECT_EQ(put_original(*store, png, "image/png").error(), "write:no storage space");
  fs.fail(FileOp::Rename, EACCES);
  EXPECT_EQ(put_original(*store, png, "image/png").error(), "write:permission denied");
  EXPECT_TRUE(fs.names(path_of(id, "")).empty());
  // With no failure pending, the same put succeeds.
  EXPECT_TRUE(put_original(*store, png, "image/png").ok());
}

TEST_F(AssetPutsTest, PowerLossAtAnyStepLeavesNothingUnderTheNameButTheContent) {
  std::string png(5000, 'p');
  std::string id = asset_id_of(png);
  // Crashes before write step 1, 2 and so on in turn until a run finishes without crashing. Each
  // run starts from a damaged file of a different size, so the put must replace it.
  for (int step = 1;; ++step) {
    TestStore run;
    run.fs.add_file(run.path_of(id, id + ".png"), "damaged");
    run.fs.crash_before(step);
    auto put = put_original(*run.store, png, "image/png");
    bool crashed = run.fs.crashed();
    run.fs.restart();
    auto stored = run.fs.file(run.path_of(id, id + ".png"));
    // After any crash, the name holds either the old content or the whole new content, never part
    // of it.
    ASSERT_TRUE(stored == "damaged" || stored == png) << "step " << step;
    if (!crashed) {
      ASSERT_TRUE(put.ok());
      EXPECT_EQ(stored, png);
      break;
    }
  }
}

}  // namespace
}  // namespace tray_assets
