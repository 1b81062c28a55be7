// What the store's readers and writers share: the store's folder as the running program knows it,
// the content hash of bytes and of files, the free-space query and the once-per-process sweep of
// leftovers.

#include "tray_assets/store_layout.h"

#include <cerrno>
#include <optional>
#include <variant>

#include <gtest/gtest.h>

#include "file_system/memory_file_system.h"
#include "shell/headless/headless_app.h"
#include "tray_assets/content_hash.h"
#include "tray_assets/tray_assets_state.h"

namespace tray_assets {
namespace {

using file_system::FileOp;
using file_system::IoErrorKind;
using file_system::MemoryFileSystem;

// A nested optional covers three cases: an empty outer optional registers no TrayAssets at all,
// while an empty inner optional registers a store without a folder. Both cases must answer the
// kDirUnavailable text as the error.
TEST(TrayAssetsDirTest, TheRegisteredStoresFolderOrItsUnavailableText) {
  struct Case {
    const char* name;
    std::optional<std::optional<std::filesystem::path>> registered;  // none: no store registered
    std::variant<std::filesystem::path, std::string> expected;
  };
  const Case cases[] = {
      {"a store with its folder", std::optional<std::filesystem::path>("/data/tray-assets"), std::filesystem::path("/data/tray-assets")},
      {"a store whose folder could not be resolved", std::optional<std::filesystem::path>(), std::string(kDirUnavailable)},
      {"no store", std::nullopt, std::string(kDirUnavailable)},
  };
  for (const Case& c : cases) {
    shell::Builder builder;
    builder.setup([&c](const shell::AppHandle& app) {
      // The store is managed only when the outer optional is engaged, so the "no store" case
      // leaves the app state empty.
      if (c.registered) app.manage(std::make_shared<TrayAssets>(*c.registered));
      return base::Result<void>();
    });
    shell::headless::HeadlessApp app(std::move(builder), shell::headless::test_context());
    auto dir = tray_assets_dir(app.handle());
    if (const auto* folder = std::get_if<std::filesystem::path>(&c.expected)) {
      ASSERT_TRUE(dir.ok()) << c.name;
      EXPECT_EQ(dir.value(), *folder) << c.name;
    } else {
      ASSERT_FALSE(dir.ok()) << c.name;
      EXPECT_EQ(dir.error(), std::get<std::string>(c.expected)) << c.name;
    }
  }
}

// The expected ids are fixed digests of fixed inputs. The streamed hash feeds "abc" in pieces,
// including an empty update, and must equal the one-shot id.
TEST(ContentHashTest, KnownDigestsAndStreamingMatchOneShot) {
  EXPECT_EQ(asset_id_of("abc"), "ba7816bf8f01cfea414140de5dae2223");
  EXPECT_EQ(asset_id_of(""), "e3b0c44298fc1c149afbf4c8996fb924");
  Sha256 pieces;
  pieces.update("a");
  pieces.update("");
  pieces.update("bc");
  EXPECT_EQ(asset_id_hex(pieces.finish()), asset_id_of("abc"));
}

TEST(ContentHashTest, HashFileReadsBlocksAndReportsErrors) {
  MemoryFileSystem fs;
  // Three mebibytes and five bytes, so the file is far larger than one small read and does not end
  // on a mebibyte boundary.
  std::string big(3 * 1'048'576 + 5, 'x');
  fs.add_file("/d/big", big);
  auto hashed = hash_file(fs, "/d/big");
  ASSERT_TRUE(hashed.ok());
  EXPECT_EQ(hashed.value().id, asset_id_of(big));
  EXPECT_EQ(hashed.value().bytes, big.size());

  // A path the memory file system never held must surface as the NotFound kind, not as a generic
  // failure.
  EXPECT_EQ(hash_file(fs, "/d/missing").error().kind, IoErrorKind::NotFound);
  // An injected EIO on reads of this file must reach the caller through the error's os_error.
  fs.fail(FileOp::Read, EIO, "/d/big", 2);
  EXPECT_EQ(hash_file(fs, "/d/big").error().os_error, EIO);
}

// The memory file system reports free space as unknown until a figure is set, and a folder it does
// not hold stays unknown even after that.
TEST(FreeSpaceTest, KnownOrUnknown) {
  MemoryFileSystem fs;
  fs.add_file("/store/x", "");
  EXPECT_FALSE(query_free_space(fs, "/store").known);
  fs.set_free_space(12345);
  FreeSpace free = query_free_space(fs, "/store");
  EXPECT_TRUE(free.known);
  EXPECT_EQ(free.bytes, 12345u);
  EXPECT_FALSE(query_free_space(fs, "/missing").known);
  // The real volume of /tmp has some room and says so.
  EXPECT_TRUE(query_free_space("/tmp").known);
  EXPECT_FALSE(query_free_space("/no/such/folder").known);
}

// The leftovers sit at several depths: a temp beside a kept file in a subfolder, a part file in
// ".incoming", a temp directly in the store and one three levels down. Only marked names one level
// below the store may go.
TEST(SweepTest, RemovesLeftoversOneLevelDownOncePerProcess) {
  MemoryFileSystem fs;
  fs.add_file("/store/ab/x.png.tmp-12-34", "half");
  fs.add_file("/store/ab/abc.png", "kept");
  fs.add_file("/store/.incoming/1f0.tmp-part", "part");
  fs.add_file("/store/drop-journal.json.tmp-1-2", "journal temp");
  fs.add_file("/store/.import/job/stage/x.tmp-1", "deeper");
  TrayAssets store(std::filesystem::path("/store"), fs);
  sweep_asset_temp_files(store);
  EXPECT_EQ(fs.names("/store/ab"), std::vector<std::string>{"abc.png"});
  EXPECT_TRUE(fs.names("/store/.incoming").empty());
  // A file directly in the store cannot be listed as a folder, so the sweep skips it.
  EXPECT_TRUE(fs.file("/store/drop-journal.json.tmp-1-2"));
  EXPECT_TRUE(fs.file("/store/.import/job/stage/x.tmp-1"));

  // The second sweep returns at once because swept is already set, so this later temp survives.
  fs.add_file("/store/ab/y.tmp-5-6", "later");
  sweep_asset_temp_files(store);
  EXPECT_TRUE(fs.file("/store/ab/y.tmp-5-6"));
}

TEST(SweepTest, MissingFolderOrFailuresAreIgnored) {
  MemoryFileSystem fs;
  TrayAssets missing(std::filesystem::path("/nothing"), fs);
  // A store whose folder cannot be listed still counts as swept, so it is not tried again.
  sweep_asset_temp_files(missing);
  EXPECT_TRUE(missing.swept);

  fs.add_file("/store/ab/a.tmp-1", "");
  fs.add_file("/store/ab/b.tmp-2", "");
  // Removing a.tmp-1 fails with EACCES; the failure is ignored and b.tmp-2 is still removed.
  fs.fail(FileOp::RemoveFile, EACCES, "a.tmp-1");
  TrayAssets store(std::filesystem::path("/store"), fs);
  sweep_asset_temp_files(store);
  EXPECT_EQ(fs.names("/store/ab"), std::vector<std::string>{"a.tmp-1"});
}

}  // namespace
}  // namespace tray_assets
