// Free space and verify: unknown and known space, a fresh profile's folder, and verify's answers
// for intact, altered, missing and misnamed files, none of which changes the disk.

#include "tray_assets/asset_queries.h"

#include <cerrno>

#include <gtest/gtest.h>

#include "tray_assets/content_hash.h"
#include "tray_assets/test_store.h"

namespace tray_assets {
namespace {

class AssetQueriesTest : public ::testing::Test, public TestStore {};

TEST_F(AssetQueriesTest, FreeSpace) {
  EXPECT_EQ(asset_free_space(*make(std::nullopt)), std::nullopt);
  EXPECT_EQ(asset_free_space(*store), std::nullopt);  // the system cannot tell
  EXPECT_TRUE(fs.exists(*store->dir));                // a fresh profile gets its folder
  fs.set_free_space(4096);
  EXPECT_EQ(asset_free_space(*store), 4096u);
  fs.fail(file_system::FileOp::CreateDir, EACCES);
  EXPECT_EQ(asset_free_space(*make("/elsewhere/tray-assets")), std::nullopt);
}

TEST_F(AssetQueriesTest, Verify) {
  std::string intact = "intact content";
  std::string id = asset_id_of(intact);
  fs.add_file(path_of(id, id + ".png"), intact);
  std::string altered_id = asset_id_of("original");
  fs.add_file(path_of(altered_id, altered_id + ".jpeg"), "altered!");
  fs.add_file(path_of(id, id + ".thumb.webp"), webp_body(12));
  struct Case {
    std::string name;
    std::string error;  // empty: answers the size
  };
  const Case cases[] = {
      {id + ".png", ""},
      {altered_id + ".jpeg", "mismatch"},
      {id + ".gif", "read:entity not found"},
      {id + ".thumb.webp", "invalid-name"},
      {id + ".PNG", "invalid-name"},
      {"../" + id.substr(3) + ".png", "invalid-name"},
  };
  for (const auto& c : cases) {
    fs.clear_calls();
    auto verified = verify_asset(*store, c.name);
    if (c.error.empty()) {
      ASSERT_TRUE(verified.ok()) << verified.error();
      EXPECT_EQ(verified.value(), intact.size());
    } else {
      EXPECT_EQ(verified.error(), c.error) << c.name;
    }
    EXPECT_EQ(fs.changing_calls(), 0);
    if (c.error == "invalid-name") {
      EXPECT_TRUE(fs.calls().empty());
    }
  }
  EXPECT_EQ(fs.file(path_of(altered_id, altered_id + ".jpeg")), "altered!");
  EXPECT_EQ(verify_asset(*make(std::nullopt), id + ".png").error(), "tray assets dir unavailable");
}

}  // namespace
}  // namespace tray_assets
