// Thumbnails made natively from stored images: the header sizes that decide, the thumbnail's
// size and format for each image format, the images turned down (progressive JPEGs of too many
// scans among them), storing beside the original, how much of a WebP is read, and the pool's cap
// on threads and its answer when the system refuses one.

#include "tray_assets/asset_thumbs.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <webp/decode.h>
#include <webp/encode.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tray_assets/asset_puts.h"
#include "tray_assets/content_hash.h"
#include "tray_assets/test_jpeg.h"
#include "tray_assets/test_store.h"

namespace tray_assets {
namespace {

// An image of `width` × `height` with a gradient, saved in `format` ("png", "jpeg", "bmp").
std::string image_bytes(int width, int height, const char* format, bool alpha = false) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, alpha, 8, width, height);
  int channels = gdk_pixbuf_get_n_channels(pixbuf);
  int stride = gdk_pixbuf_get_rowstride(pixbuf);
  guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      guchar* p = pixels + y * stride + x * channels;
      p[0] = static_cast<guchar>(x * 255 / width);
      p[1] = static_cast<guchar>(y * 255 / height);
      p[2] = 128;
      if (alpha) p[3] = 200;
    }
  gchar* buffer = nullptr;
  gsize size = 0;
  EXPECT_TRUE(gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, format, nullptr, nullptr));
  std::string bytes(buffer, size);
  g_free(buffer);
  g_object_unref(pixbuf);
  return bytes;
}

std::string webp_image(int width, int height) {
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3, 90);
  std::uint8_t* out = nullptr;
  std::size_t size = WebPEncodeRGB(rgb.data(), width, height, width * 3, 80, &out);
  std::string bytes(reinterpret_cast<char*>(out), size);
  WebPFree(out);
  return bytes;
}

struct WebpInfo {
  int width = 0;
  int height = 0;
  bool alpha = false;
};

std::optional<WebpInfo> webp_info(const std::string& bytes) {
  if (bytes.size() < 12 || bytes.substr(0, 4) != "RIFF" || bytes.substr(8, 4) != "WEBP") return std::nullopt;
  WebPBitstreamFeatures features;
  if (WebPGetFeatures(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), &features) != VP8_STATUS_OK)
    return std::nullopt;
  return WebpInfo{features.width, features.height, features.has_alpha != 0};
}

// A JPEG whose first frame header lies past `gap` bytes of comments after its start marker.
std::string jpeg_with_comments(const std::string& jpeg, std::size_t gap) {
  std::string comments;
  while (comments.size() < gap) {
    std::size_t length = 60000;
    comments += "\xff\xfe";
    comments += static_cast<char>((length + 2) >> 8);
    comments += static_cast<char>((length + 2) & 0xff);
    comments += std::string(length, 'c');
  }
  return jpeg.substr(0, 2) + comments + jpeg.substr(2);
}

std::string u32be(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

std::string png_header(std::uint32_t width, std::uint32_t height) {
  return std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16) + u32be(width) + u32be(height) + std::string(8, '\0');
}

TEST(ImageHeaderSize, ReadsEachFormatsHeader) {
  std::string bmp = "BM" + std::string(16, '\0') + std::string("\xe8\x03\0\0", 4) + std::string("\x0c\xfe\xff\xff", 4);
  std::string vp8x = "RIFF0000WEBPVP8X" + std::string(8, '\0') + std::string("\xff\x03\0\x1f\x02\0", 6);
  struct Case {
    const char* name;
    std::string bytes;
    std::optional<ImageSize> size;
  } cases[] = {
      {"png", png_header(1000, 500), ImageSize{1000, 500}},
      {"gif", std::string("GIF89a\xe8\x03\xf4\x01", 10), ImageSize{1000, 500}},
      {"top-down bmp", bmp, ImageSize{1000, 500}},
      {"webp VP8X", vp8x, ImageSize{1024, 544}},
      {"jpeg", image_bytes(1001, 333, "jpeg"), ImageSize{1001, 333}},
      {"avif", std::string("\0\0\0\x1c" "ftypavif", 12) + std::string(40, '\0'), std::nullopt},
      {"short png", png_header(1000, 500).substr(0, 23), std::nullopt},
      {"jpeg frame past the bytes", image_bytes(800, 600, "jpeg").substr(0, 20), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(image_header_size(c.bytes), c.size) << c.name;
}

TEST(ThumbnailRule, SizeAndWhetherWanted) {
  EXPECT_EQ(thumbnail_size({1000, 500}), (ImageSize{720, 360}));
  EXPECT_EQ(thumbnail_size({4000, 3000}), (ImageSize{720, 540}));
  EXPECT_EQ(thumbnail_size({1001, 333}), (ImageSize{720, 240}));  // 239.52 rounds up
  EXPECT_EQ(thumbnail_size({100000, 10}), (ImageSize{720, 1}));   // never 0
  EXPECT_FALSE(wants_thumbnail(ImageSize{720, 4}));
  EXPECT_TRUE(wants_thumbnail(ImageSize{721, 4}));
  EXPECT_FALSE(wants_thumbnail(ImageSize{10000, 5000}));  // 50 megapixels
  EXPECT_FALSE(wants_thumbnail(ImageSize{0, 900}));
  EXPECT_FALSE(wants_thumbnail(std::nullopt));
}

// The front end reads the same file: what is compiled in here is what the file holds.
TEST(ThumbnailRule, IsTheFileTheFrontEndReads) {
  std::ifstream in(OMBRELUTE_THUMBNAIL_RULE_JSON);
  ASSERT_TRUE(in) << OMBRELUTE_THUMBNAIL_RULE_JSON;
  auto rule = nlohmann::json::parse(in, nullptr, false);
  ASSERT_TRUE(rule.is_object());
  EXPECT_EQ(rule.value("maxSide", 0), kThumbMaxSide);
  EXPECT_EQ(rule.value("quality", 0), kThumbQuality);
  EXPECT_EQ(rule.value("headerBytes", std::size_t{0}), kThumbHeaderBytes);
  EXPECT_EQ(rule.value("maxPixels", std::uint64_t{0}), kThumbMaxPixels);
}

TEST(RenderThumbnail, EveryFormatGivesAWebpOfTheRuledSize) {
  struct Case {
    const char* name;
    std::string image;
    int width;
    int height;
    bool alpha;
  } cases[] = {
      {"png", image_bytes(1000, 500, "png"), 720, 360, false},
      {"png with alpha", image_bytes(900, 1200, "png", true), 540, 720, true},
      {"camera-sized jpeg", image_bytes(4000, 3000, "jpeg"), 720, 540, false},
      {"jpeg of odd size", image_bytes(1001, 333, "jpeg"), 720, 240, false},
      {"bmp", image_bytes(1000, 500, "bmp"), 720, 360, false},
      {"webp", webp_image(1500, 1000), 720, 480, false},
  };
  for (const auto& c : cases) {
    auto thumb = render_thumbnail(c.image);
    ASSERT_TRUE(thumb) << c.name;
    auto info = webp_info(*thumb);
    ASSERT_TRUE(info) << c.name;
    EXPECT_EQ(info->width, c.width) << c.name;
    EXPECT_EQ(info->height, c.height) << c.name;
    EXPECT_EQ(info->alpha, c.alpha) << c.name;
  }
}

TEST(RenderThumbnail, ImagesWithoutAThumbnail) {
  std::string png = image_bytes(1000, 500, "png");
  std::string broken = png.substr(0, 200) + std::string(5000, 'x');
  struct Case {
    const char* name;
    std::string image;
  } cases[] = {
      {"larger side not above 720", image_bytes(720, 4, "png")},
      {"50 megapixels by its header", png_header(10000, 5000) + std::string(100, '\0')},
      {"frame header beyond the first 256 KiB", jpeg_with_comments(image_bytes(1600, 1200, "jpeg"), 270'000)},
      {"undecodable", broken},
      {"not an image", std::string(4096, 'z')},
  };
  for (const auto& c : cases) EXPECT_FALSE(render_thumbnail(c.image)) << c.name;
  // Comments that leave the frame header inside the first 256 KiB are walked over.
  EXPECT_TRUE(render_thumbnail(jpeg_with_comments(image_bytes(1600, 1200, "jpeg"), 180'000)));
}

// Each scan of a progressive JPEG is a pass over the whole image: past the cap the image is
// given up before the decoder sees the scans, however small the file.
TEST(RenderThumbnail, ProgressiveJpegsByTheirScans) {
  std::string ten = progressive_jpeg(1000, 800, 10);
  struct Case {
    const char* name;
    std::string image;
    bool made;
  } cases[] = {
      {"10 scans", ten, true},
      {"100 scans, a restart marker after every block", progressive_jpeg(1000, 800, 100, 1), true},
      {"101 scans", progressive_jpeg(1000, 800, 101), false},
      {"190 scans", progressive_jpeg(1000, 800, 190), false},
      {"190 scans, a restart marker after every block", progressive_jpeg(1000, 800, 190, 1), false},
      // What follows the end of the image is never decoded, so its scans do not count.
      {"10 scans, then 190 more after the end", ten + progressive_jpeg(1000, 800, 190), true},
  };
  for (const auto& c : cases) {
    auto thumb = render_thumbnail(c.image);
    EXPECT_EQ(thumb.has_value(), c.made) << c.name;
    if (thumb) {
      EXPECT_EQ(webp_info(*thumb)->width, 720) << c.name;
    }
  }
}

class StoredThumbnailTest : public ::testing::Test, public TestStore {
 protected:
  std::string store_original(const std::string& bytes, const char* mime) {
    auto put = put_original(*store, bytes, mime);
    EXPECT_TRUE(put.ok());
    return put.value().name;
  }
};

TEST_F(StoredThumbnailTest, StoresTheThumbnailBesideTheOriginalOnce) {
  std::string jpeg = image_bytes(2000, 1500, "jpeg");
  std::string name = store_original(jpeg, "image/jpeg");
  std::string id = asset_id_of(jpeg);
  auto made = make_stored_thumbnail(*store, name, "image/jpeg");
  ASSERT_TRUE(made.ok()) << made.error();
  EXPECT_TRUE(made.value());
  auto info = webp_info(fs.file(path_of(id, id + ".thumb.webp")).value_or(""));
  ASSERT_TRUE(info);
  EXPECT_EQ(info->width, 720);
  EXPECT_EQ(info->height, 540);

  // A second call finds it and writes nothing.
  fs.clear_calls();
  EXPECT_TRUE(make_stored_thumbnail(*store, name, "image/jpeg").value());
  EXPECT_EQ(fs.changing_calls(), 0);
}

TEST_F(StoredThumbnailTest, AnswersFalseWithoutWritingWhenNoneIsWanted) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* mime;
  } cases[] = {
      {"gif", std::string("GIF89a\xe8\x03\xf4\x01", 10) + std::string(100, '\0'), "image/gif"},
      {"svg", "<svg width='2000' height='2000'></svg>", " Image/SVG+XML "},
      {"small png", image_bytes(600, 400, "png"), "image/png"},
      {"undecodable png", png_header(1000, 500) + std::string(3000, 'x'), "image/png"},
      {"jpeg of 190 scans", progressive_jpeg(1000, 800, 190), "image/jpeg"},
  };
  for (const auto& c : cases) {
    std::string name = store_original(c.bytes, "image/png");
    fs.clear_calls();
    auto made = make_stored_thumbnail(*store, name, c.mime);
    ASSERT_TRUE(made.ok()) << c.name << ": " << made.error();
    EXPECT_FALSE(made.value()) << c.name;
    EXPECT_EQ(fs.changing_calls(), 0) << c.name;
  }
}

// A WebP is decoded from memory: only the bytes its header says it holds are read, and none past
// the first 256 KiB when that is more than the cap.
TEST_F(StoredThumbnailTest, ReadsAWebpOnlyAsFarAsItsHeaderReaches) {
  std::string webp = webp_image(1500, 1000);
  std::string declared_huge = webp;
  declared_huge.replace(4, 4, std::string("\xf8\xff\xff\x7f", 4));  // says it is 2 GiB long
  struct Case {
    const char* name;
    std::string bytes;
    bool made;
    std::uint64_t most_read;
  } cases[] = {
      {"a WebP followed by 12 MiB its header does not hold", webp + std::string(12 << 20, 'j'), true, webp.size() + (1 << 20)},
      {"a header that says more than the cap", declared_huge + std::string(4 << 20, 'j'), false, kThumbHeaderBytes},
  };
  for (const auto& c : cases) {
    std::string id = std::string(31, 'e') + (c.made ? "1" : "2");
    fs.add_file(path_of(id, id + ".webp"), c.bytes);
    fs.clear_calls();
    auto made = make_stored_thumbnail(*store, id + ".webp", "image/webp");
    ASSERT_TRUE(made.ok()) << c.name << ": " << made.error();
    EXPECT_EQ(made.value(), c.made) << c.name;
    EXPECT_LE(fs.bytes_read(), c.most_read) << c.name;
  }
}

TEST_F(StoredThumbnailTest, Errors) {
  EXPECT_EQ(make_stored_thumbnail(*store, "../x.png", "image/png").error(), "invalid-name");
  std::string missing = std::string(32, 'a') + ".png";
  EXPECT_EQ(make_stored_thumbnail(*store, missing, "image/png").error(), "read:entity not found");
  auto no_dir = make(std::nullopt);
  EXPECT_EQ(make_stored_thumbnail(*no_dir, missing, "image/png").error(), "tray assets dir unavailable");
}

TEST(ThumbnailPool, RunsEveryJobOnNoMoreThreadsThanItsCap) {
  constexpr int kJobs = 20;
  std::mutex mutex;
  std::condition_variable changed;
  int running = 0;
  int most = 0;
  int finished = 0;
  bool release = false;
  {
    ThumbnailPool pool(3, 64);
    for (int i = 0; i < kJobs; ++i) {
      ASSERT_TRUE(pool.submit([&] {
        std::unique_lock lock(mutex);
        most = std::max(most, ++running);
        changed.notify_all();
        changed.wait(lock, [&] { return release; });
        --running;
        ++finished;
        changed.notify_all();
      }));
    }
    {
      std::unique_lock lock(mutex);
      ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return running == 3; }));
      release = true;
      changed.notify_all();
    }
    EXPECT_EQ(pool.threads_started(), 3u);
  }  // the pool ends after running what was queued
  EXPECT_EQ(finished, kJobs);
  EXPECT_EQ(most, 3);
}

TEST(ThumbnailPool, RefusesJobsPastItsQueue) {
  std::mutex mutex;
  std::condition_variable changed;
  bool started = false;
  bool release = false;
  std::atomic<int> ran = 0;
  ThumbnailPool pool(1, 2);
  ASSERT_TRUE(pool.submit([&] {
    std::unique_lock lock(mutex);
    started = true;
    changed.notify_all();
    changed.wait(lock, [&] { return release; });
    ++ran;
  }));
  {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return started; });
  }
  EXPECT_TRUE(pool.submit([&] { ++ran; }));
  EXPECT_TRUE(pool.submit([&] { ++ran; }));
  EXPECT_FALSE(pool.submit([&] { ++ran; }));
  {
    std::lock_guard lock(mutex);
    release = true;
  }
  changed.notify_all();
  while (ran.load() < 3) std::this_thread::yield();
  EXPECT_EQ(pool.threads_started(), 1u);
}

// A thread the system refuses is no crash: with no thread running the job is answered false and
// never runs; with one running the job waits for it; a later submit starts a thread again.
TEST(ThumbnailPool, AnswersFalseWhenNoThreadCanBeStarted) {
  std::vector<bool> refuse = {true, false, true};
  std::size_t starts = 0;
  std::mutex mutex;
  std::condition_variable changed;
  int ran = 0;
  bool release = false;
  {
    ThumbnailPool pool(2, 8, [&](std::function<void()> run) -> std::thread {
      if (refuse.at(starts++)) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
      return std::thread(std::move(run));
    });
    auto job = [&] {
      std::unique_lock lock(mutex);
      ++ran;
      changed.notify_all();
      changed.wait(lock, [&] { return release; });
    };
    EXPECT_FALSE(pool.submit(job));  // refused, and no thread to run it
    EXPECT_EQ(pool.threads_started(), 0u);
    EXPECT_TRUE(pool.submit(job));  // started
    {
      std::unique_lock lock(mutex);
      ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return ran == 1; }));
    }
    EXPECT_TRUE(pool.submit(job));  // refused, but the running thread takes it next
    EXPECT_EQ(pool.threads_started(), 1u);
    {
      std::lock_guard lock(mutex);
      release = true;
    }
    changed.notify_all();
  }
  EXPECT_EQ(ran, 2);
  EXPECT_EQ(starts, 3u);
}

}  // namespace
}  // namespace tray_assets
