// Chunked uploads: the begin checks (size, folder, free space, busy, idle pruning, unique ids),
// the chunk state machine (offsets, lengths, overruns, write failures), the finish (incomplete,
// already stored, content checked before it takes its name, failures at each step) and abort;
// and a power loss at every step of an upload.

#include "tray_assets/asset_uploads.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>

#include <gtest/gtest.h>

#include "file_system/gated_file_system.h"
#include "tray_assets/asset_puts.h"
#include "tray_assets/content_hash.h"
#include "tray_assets/test_store.h"

namespace tray_assets {
namespace {

using file_system::FileOp;
using namespace std::chrono_literals;

class AssetUploadsTest : public ::testing::Test, public TestStore {
 protected:
  std::string begin(std::uint64_t size, std::string mime = "", std::string ext = "bin") {
    auto id = begin_upload(*store, size, mime, ext);
    EXPECT_TRUE(id.ok()) << id.error();
    return id.ok() ? id.value() : "";
  }
  std::filesystem::path part_of(const std::string& id) { return *store->dir / ".incoming" / (id + ".tmp-part"); }
  std::vector<std::string> incoming() { return fs.names(*store->dir / ".incoming"); }
};

TEST_F(AssetUploadsTest, ChunksInOrderThenFinishStoresTheContent) {
  std::string content = "hello chunked world";
  std::string id = begin(content.size(), "text/plain", " .TXT ");
  EXPECT_EQ(id, "10000");
  EXPECT_EQ(append_chunk(*store, id, 0, content.substr(0, 5)).value(), 5u);
  EXPECT_EQ(append_chunk(*store, id, 5, content.substr(5)).value(), content.size());
  auto info = finish_upload(*store, id);
  ASSERT_TRUE(info.ok()) << info.error();
  std::string hash = asset_id_of(content);
  EXPECT_EQ(to_json(info.value()).dump(), R"({"id":")" + hash + R"(","ext":"txt","name":")" + hash +
                                               R"(.txt","bytes":19,"existed":false,"hasThumb":false})");
  EXPECT_EQ(fs.file(path_of(hash, hash + ".txt")), content);
  EXPECT_TRUE(incoming().empty());
  EXPECT_EQ(finish_upload(*store, id).error(), "no-session");
}

TEST_F(AssetUploadsTest, ImageMimeDecidesTheExtension) {
  std::string id = begin(3, "image/jpeg", "png");
  ASSERT_TRUE(append_chunk(*store, id, 0, "abc").ok());
  EXPECT_EQ(finish_upload(*store, id).value().ext, "jpg");
}

TEST_F(AssetUploadsTest, BeginChecks) {
  EXPECT_EQ(begin_upload(*store, 0, "", "").error(), "empty");
  EXPECT_EQ(begin_upload(*store, kMaxUploadBytes + 1, "", "").error(), "too-large");
  EXPECT_EQ(begin_upload(*make(std::nullopt), 1, "", "").error(), "tray assets dir unavailable");
  EXPECT_TRUE(fs.calls().empty());

  fs.set_free_space(kMaxUploadBytes + kUploadSpareBytes - 1);
  EXPECT_EQ(begin_upload(*store, kMaxUploadBytes, "", "").error(), "disk-space");
  fs.set_free_space(kMaxUploadBytes + kUploadSpareBytes);
  EXPECT_TRUE(begin_upload(*store, kMaxUploadBytes, "", "").ok());
  fs.set_free_space(std::nullopt);  // unknown: never refused for space
  EXPECT_TRUE(begin_upload(*store, kMaxUploadBytes, "", "").ok());

  fs.fail(FileOp::CreateFile, EACCES, ".tmp-part");
  EXPECT_EQ(begin_upload(*store, 1, "", "").error(), "create:PermissionDenied");
  fs.fail(FileOp::CreateFile, ENOSPC, ".tmp-part");
  EXPECT_EQ(begin_upload(*store, 1, "", "").error(), "disk-full");
}

TEST_F(AssetUploadsTest, MkdirFailureIsReported) {
  fs.fail(FileOp::CreateDir, EROFS, "tray-assets");
  EXPECT_EQ(begin_upload(*store, 1, "", "").error(), "mkdir:ReadOnlyFilesystem");
}

TEST_F(AssetUploadsTest, FourSessionsAtMostAndIdleOnesAreDropped) {
  std::vector<std::string> ids;
  for (int i = 0; i < 4; ++i) {
    ids.push_back(begin(10));
    now += 1s;
  }
  EXPECT_EQ(ids[1], "10001");  // the count of open sessions follows the clock's digits
  EXPECT_EQ(begin_upload(*store, 10, "", "").error(), "busy");
  now += kUploadIdleLimit - 4s;  // the first is now exactly 600 s idle: not enough
  EXPECT_EQ(begin_upload(*store, 10, "", "").error(), "busy");
  now += 1s;
  std::string fresh = begin(10);
  EXPECT_EQ(append_chunk(*store, ids[0], 0, "x").error(), "no-session");
  EXPECT_EQ(incoming().size(), 4u);
  EXPECT_FALSE(fs.file(part_of(ids[0])));
  EXPECT_TRUE(fs.file(part_of(fresh)));
}

TEST_F(AssetUploadsTest, AnIdThatNamesALiveSessionIsMadeAgain) {
  epoch_nanos = 1;  // the clock stands still
  EXPECT_EQ(begin(10), "10");
  EXPECT_EQ(begin(10), "11");
  EXPECT_EQ(begin(10), "12");
  ASSERT_TRUE(append_chunk(*store, "12", 0, "0123").ok());
  abort_upload(*store, "10");
  // Two sessions open again: "1" + "2" names the live "12"; the nanoseconds move on instead.
  EXPECT_EQ(begin(10), "22");
  EXPECT_EQ(fs.file(part_of("12")), "0123");
  EXPECT_EQ(append_chunk(*store, "12", 4, "45").value(), 6u);
}

TEST_F(AssetUploadsTest, ChunkStateMachine) {
  std::string id = begin(10);
  EXPECT_EQ(append_chunk(*store, "unknown", 0, "x").error(), "no-session");
  ASSERT_TRUE(append_chunk(*store, id, 0, "abcd").ok());
  EXPECT_EQ(append_chunk(*store, id, 0, "abcd").error(), "offset:4");
  EXPECT_EQ(append_chunk(*store, id, 5, "abcd").error(), "offset:4");
  EXPECT_EQ(append_chunk(*store, id, 4, "").error(), "bad-chunk");
  EXPECT_EQ(append_chunk(*store, id, 4, std::string(kMaxChunkBytes + 1, 'x')).error(), "bad-chunk");
  EXPECT_EQ(append_chunk(*store, id, 4, "efg").value(), 7u);  // the session survived every refusal
  EXPECT_EQ(append_chunk(*store, id, 7, "hijk").error(), "too-large");
  EXPECT_EQ(append_chunk(*store, id, 7, "hij").error(), "no-session");
  EXPECT_EQ(finish_upload(*store, id).error(), "no-session");
  EXPECT_TRUE(incoming().empty());
}

TEST_F(AssetUploadsTest, WriteFailureEndsTheSession) {
  std::string id = begin(10);
  fs.fail(FileOp::Append, ENOSPC);
  EXPECT_EQ(append_chunk(*store, id, 0, "abc").error(), "disk-full");
  EXPECT_EQ(append_chunk(*store, id, 0, "abc").error(), "no-session");
  std::string other = begin(10);
  fs.fail(FileOp::Append, EIO);
  EXPECT_EQ(append_chunk(*store, other, 0, "abc").error(), "write:Uncategorized");
  EXPECT_TRUE(incoming().empty());
}

TEST_F(AssetUploadsTest, FinishBeforeAllBytesIsIncompleteAndEndsTheSession) {
  std::string id = begin(10);
  ASSERT_TRUE(append_chunk(*store, id, 0, "abc").ok());
  EXPECT_EQ(finish_upload(*store, id).error(), "incomplete");
  EXPECT_EQ(finish_upload(*store, id).error(), "no-session");
  EXPECT_TRUE(incoming().empty());
}

TEST_F(AssetUploadsTest, SameContentTwiceLeavesOneFile) {
  std::string content(3000, 'c');
  std::string hash = asset_id_of(content);
  for (bool existed : {false, true}) {
    std::string id = begin(content.size());
    ASSERT_TRUE(append_chunk(*store, id, 0, content).ok());
    auto info = finish_upload(*store, id);
    ASSERT_TRUE(info.ok());
    EXPECT_EQ(info.value().existed, existed);
  }
  EXPECT_EQ(fs.names(path_of(hash, "")), std::vector<std::string>{hash + ".bin"});
  EXPECT_TRUE(incoming().empty());
}

TEST_F(AssetUploadsTest, DamagedFileUnderTheNameIsReplaced) {
  std::string content(3000, 'c');
  std::string hash = asset_id_of(content);
  fs.add_file(path_of(hash, hash + ".bin"), std::string(3000, 'X'));
  fs.add_file(path_of(hash, hash + ".thumb.webp"), webp_body(12));
  std::string id = begin(content.size());
  ASSERT_TRUE(append_chunk(*store, id, 0, content).ok());
  auto info = finish_upload(*store, id);
  ASSERT_TRUE(info.ok());
  EXPECT_FALSE(info.value().existed);
  EXPECT_TRUE(info.value().has_thumb);
  EXPECT_EQ(fs.file(path_of(hash, hash + ".bin")), content);
}

TEST_F(AssetUploadsTest, PartFileThatDiffersFromWhatWasHashedNeverTakesTheName) {
  // The part file is read back as it fills; whatever happens to it behind the writer, the
  // finish answers "verify" and nothing takes the content name.
  struct Case {
    std::string what;
    std::function<void(const std::filesystem::path& part)> before_chunk, after_chunk;
  };
  const Case cases[] = {
      {"bytes changed before they were read back",
       [&](const auto&) { fs.change_on(FileOp::Read, ".tmp-part", 1, "abcXef"); }, [](const auto&) {}},
      {"another file of the same size put in its place",
       [](const auto&) {}, [&](const auto& part) { fs.add_file(part, "abcXef"); }},
      {"bytes added behind the writer",
       [&](const auto&) { fs.change_on(FileOp::Sync, ".tmp-part", 1, "abcdefgh"); }, [](const auto&) {}},
  };
  for (const auto& c : cases) {
    std::string id = begin(6);
    c.before_chunk(part_of(id));
    ASSERT_TRUE(append_chunk(*store, id, 0, "abcdef").ok()) << c.what;
    c.after_chunk(part_of(id));
    auto finished = finish_upload(*store, id);
    ASSERT_FALSE(finished.ok()) << c.what;
    EXPECT_EQ(finished.error(), "verify") << c.what;
    EXPECT_FALSE(fs.exists(path_of(asset_id_of("abcdef"), asset_id_of("abcdef") + ".bin"))) << c.what;
    EXPECT_TRUE(incoming().empty()) << c.what;
  }
}

TEST_F(AssetUploadsTest, FinishFailuresAtEachStep) {
  struct Case {
    FileOp op;
    int code;
    std::string path_part;
    std::string error;
  };
  const Case cases[] = {
      {FileOp::Sync, EIO, ".tmp-part", "sync:Uncategorized"},
      {FileOp::Sync, ENOSPC, ".tmp-part", "disk-full"},
      {FileOp::CreateDir, EACCES, "/data/tray-assets/", "mkdir:PermissionDenied"},
      {FileOp::Read, EIO, ".tmp-part", "verify:Uncategorized"},
      {FileOp::Rename, EXDEV, ".tmp-part", "rename:CrossesDevices"},
  };
  for (const auto& c : cases) {
    std::string id = begin(4);
    ASSERT_TRUE(append_chunk(*store, id, 0, "data").ok());
    fs.fail(c.op, c.code, c.path_part);
    auto finished = finish_upload(*store, id);
    ASSERT_FALSE(finished.ok());
    EXPECT_EQ(finished.error(), c.error);
    EXPECT_TRUE(incoming().empty()) << c.error;
    EXPECT_FALSE(fs.exists(path_of(asset_id_of("data"), asset_id_of("data") + ".bin"))) << c.error;
  }
}

TEST_F(AssetUploadsTest, AbortDropsTheSessionAndItsPartFile) {
  std::string id = begin(4);
  abort_upload(*store, id);
  abort_upload(*store, "unknown");
  EXPECT_EQ(append_chunk(*store, id, 0, "data").error(), "no-session");
  EXPECT_TRUE(incoming().empty());
}

TEST_F(AssetUploadsTest, FirstBeginSweepsLeftoversOfAnEarlierRun) {
  fs.add_file(*store->dir / ".incoming" / "old.tmp-part", "left");
  fs.add_file(*store->dir / "ab" / "x.png.tmp-12-34", "left");
  fs.add_file(*store->dir / "drop-journal.json.tmp-1-2", "kept");
  std::string id = begin(1);
  EXPECT_EQ(incoming(), std::vector<std::string>{id + ".tmp-part"});
  EXPECT_TRUE(fs.names(*store->dir / "ab").empty());
  EXPECT_TRUE(fs.file(*store->dir / "drop-journal.json.tmp-1-2"));
}

TEST_F(AssetUploadsTest, PowerLossAtAnyStepLeavesNothingUnderTheNameButTheContent) {
  std::string content(10000, 'u');
  std::string hash = asset_id_of(content);
  for (int step = 1;; ++step) {
    TestStore run;
    run.fs.crash_before(step);
    auto id = begin_upload(*run.store, content.size(), "", "bin");
    bool done = false;
    if (id.ok() && append_chunk(*run.store, id.value(), 0, content.substr(0, 4000)).ok() &&
        append_chunk(*run.store, id.value(), 4000, content.substr(4000)).ok()) {
      done = finish_upload(*run.store, id.value()).ok();
    }
    bool crashed = run.fs.crashed();
    run.fs.restart();
    auto stored = run.fs.file(run.path_of(hash, hash + ".bin"));
    ASSERT_TRUE(!stored || stored == content) << "step " << step;
    if (!crashed) {
      ASSERT_TRUE(done);
      EXPECT_EQ(stored, content);
      break;
    }
  }
}

// On the real file system, with chunks that do not fall on the read-back's block bounds: the
// stored file holds exactly the bytes sent, under their hash.
TEST(AssetUploadsRealFileSystemTest, ChunksOfOddSizesLandWhole) {
  char pattern[] = "/tmp/asset_uploads_test.XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  std::filesystem::path root = pattern;
  TrayAssets store(root / "tray-assets");
  std::string content(3 * 1'048'576 + 12'345, '\0');
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>((i * 7919) >> 5);
  auto id = begin_upload(store, content.size(), "", "bin");
  ASSERT_TRUE(id.ok()) << id.error();
  for (std::size_t at = 0, step = 1'048'577; at < content.size(); at += step) {
    auto appended = append_chunk(store, id.value(), at, std::string_view(content).substr(at, step));
    ASSERT_TRUE(appended.ok()) << appended.error();
  }
  auto info = finish_upload(store, id.value());
  ASSERT_TRUE(info.ok()) << info.error();
  EXPECT_EQ(info.value().id, asset_id_of(content));
  auto stored = file_system::real_file_system().read_file(root / "tray-assets" / info.value().id.substr(0, 2) /
                                                          info.value().name);
  ASSERT_TRUE(stored.ok());
  EXPECT_TRUE(stored.value() == content);
  std::filesystem::remove_all(root);
}

TEST(ParseOffsetTest, Grammar) {
  const std::pair<std::string, std::optional<std::uint64_t>> cases[] = {
      {"0", 0},   {"+0", 0},          {"2097152", 2097152}, {"18446744073709551615", UINT64_MAX},
      {"-0", {}}, {"", {}},           {"+", {}},            {"-1", {}},
      {" 1", {}}, {"1 ", {}},         {"0x10", {}},         {"18446744073709551616", {}},
      {"++1", {}}, {"1.0", {}},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(parse_offset(text), value) << "'" << text << "'";
}

// A put waiting on slow storage holds up neither the start of an upload nor a chunk or an abort:
// only other puts wait for it.
TEST_F(AssetUploadsTest, UploadsNeverWaitForAPutsSync) {
  file_system::GatedFileSystem gated(fs);
  TrayAssets slow(store->dir, gated, StoreClock{[this] { return now; }, [this] { return epoch_nanos; }});
  std::string first = begin_upload(slow, 10, "", "bin").value();

  gated.shut();
  auto put = std::async(std::launch::async, [&] { return put_original(slow, "png bytes", "image/png"); });
  gated.wait_until_held();
  auto others = std::async(std::launch::async, [&] {
    auto second = begin_upload(slow, 4, "", "bin");
    EXPECT_EQ(append_chunk(slow, first, 0, "0123").value(), 4u);
    abort_upload(slow, first);
    return second;
  });
  bool prompt = others.wait_for(2s) == std::future_status::ready;
  gated.open();
  EXPECT_TRUE(prompt) << "an upload waited for the put";
  auto second = others.get();

  ASSERT_TRUE(put.get().ok());
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_EQ(append_chunk(slow, second.value(), 0, "abcd").value(), 4u);
  auto info = finish_upload(slow, second.value());
  ASSERT_TRUE(info.ok()) << info.error();
  EXPECT_EQ(fs.file(asset_path(*store->dir, info.value().id, info.value().name)), "abcd");
  EXPECT_FALSE(fs.file(part_of(first)));
}

// An upload being set up (its folder synced, its part file made) holds up no other begin, and
// counts against the limit meanwhile.
TEST_F(AssetUploadsTest, SetUpUploadsCountAgainstTheLimitWithoutHoldingOthers) {
  file_system::GatedFileSystem gated(fs);
  TrayAssets slow(store->dir, gated, StoreClock{[this] { return now; }, [this] { return epoch_nanos; }});
  fs.add_file(*store->dir / "ab" / "kept", "x");  // the store's folder exists, its ".incoming" not yet
  gated.shut();
  auto held = std::async(std::launch::async, [&] { return begin_upload(slow, 10, "", "bin"); });
  gated.wait_until_held();
  auto others = std::async(std::launch::async, [&] {
    std::vector<base::Result<std::string>> answers;
    for (int i = 0; i < 4; ++i) answers.push_back(begin_upload(slow, 10, "", "bin"));
    return answers;
  });
  bool prompt = others.wait_for(2s) == std::future_status::ready;
  gated.open();
  EXPECT_TRUE(prompt) << "a begin waited for another begin's folder sync";
  auto answers = others.get();
  std::vector<std::string> ids{held.get().value()};
  for (int i = 0; i < 3; ++i) ids.push_back(answers[i].value());
  EXPECT_EQ(answers[3].error(), "busy");
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(std::unique(ids.begin(), ids.end()), ids.end());
}

}  // namespace
}  // namespace tray_assets
