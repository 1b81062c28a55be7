// The "omasset" scheme's answers as a table: methods, names, content types, headers and bodies;
// a HEAD reads no byte of the file, and a GET streams the file rather than holding it.

#include "tray_assets/asset_scheme.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <future>
#include <system_error>

#include <gtest/gtest.h>

#include "tray_assets/test_store.h"

namespace tray_assets {
namespace {

using file_system::FileOp;

std::string header(const shell::UriSchemeResponse& response, std::string_view name) {
  for (const auto& [key, value] : response.headers)
    if (key == name) return value;
  return "<none>";
}

// Reads through a 7-byte buffer, so every streamed body here arrives in several short reads. A
// read with no value ends the loop the same way as a count of zero.
std::string body_of(shell::UriSchemeResponse& response) {
  if (!response.stream) return std::string(response.body.begin(), response.body.end());
  std::string body;
  char buffer[7];
  while (auto got = response.stream->read(buffer, sizeof buffer)) {
    if (*got == 0) break;
    body.append(buffer, *got);
  }
  return body;
}

// TestStore brings the `fs`, `store`, `path_of` and `make` used by the tests below.
class AssetSchemeTest : public ::testing::Test, public TestStore {};

TEST_F(AssetSchemeTest, AnswersByMethodAndName) {
  const std::string id = "0123456789abcdef0123456789abcdef";
  const std::string missing = "fedcba9876543210fedcba9876543210";
  // Refused extensions get real files too, so each 400 below comes from the name check, not from a
  // missing file.
  for (const char* ext : {"png", "jpg", "gif", "bmp", "svg", "webp", "avif", "jpeg", "bin", "PNG", "pdf"})
    fs.add_file(path_of(id, id + "." + ext), std::string("bytes of ") + ext);
  fs.add_file(path_of(id, id + ".thumb.webp"), "thumb bytes");
  fs.add_file(path_of(id, id + ".txt") / "x", "a folder under a content name");

  struct Case {
    std::string method;
    std::string path;
    int status;
    std::string type;
    std::string body;
  };
  // Each case is method, path, expected status, Content-Type and body. "jpeg", "PNG", "bin" and
  // "pdf" exist on disk yet answer 400. A percent-escaped id, a 31-character id, a bare id and a
  // "/../" path are refused before any look-up.
  const Case cases[] = {
      {"GET", "/" + id + ".png", 200, "image/png", "bytes of png"},
      {"GET", "//" + id + ".png", 200, "image/png", "bytes of png"},
      {"GET", "/" + id + ".jpg", 200, "image/jpeg", "bytes of jpg"},
      {"GET", "/" + id + ".gif", 200, "image/gif", "bytes of gif"},
      {"GET", "/" + id + ".bmp", 200, "image/bmp", "bytes of bmp"},
      {"GET", "/" + id + ".svg", 200, "image/svg+xml", "bytes of svg"},
      {"GET", "/" + id + ".webp", 200, "image/webp", "bytes of webp"},
      {"GET", "/" + id + ".avif", 200, "image/avif", "bytes of avif"},
      {"GET", "/" + id + ".thumb.webp", 200, "image/webp", "thumb bytes"},
      {"HEAD", "/" + id + ".png", 200, "image/png", ""},
      {"GET", "/" + missing + ".thumb.webp", 404, "text/plain", ""},
      {"HEAD", "/" + missing + ".png", 404, "text/plain", ""},
      {"GET", "/" + id + ".jpeg", 400, "text/plain", ""},
      {"GET", "/" + id + ".bin", 400, "text/plain", ""},
      {"GET", "/" + id + ".PNG", 400, "text/plain", ""},
      {"GET", "/" + id + ".pdf", 400, "text/plain", ""},
      {"GET", "/" + id + ".txt", 400, "text/plain", ""},
      {"GET", "/%30123456789abcdef0123456789abcdef.png", 400, "text/plain", ""},
      {"GET", "/" + id.substr(0, 31) + ".png", 400, "text/plain", ""},
      {"GET", "/" + id, 400, "text/plain", ""},
      {"GET", "/", 400, "text/plain", ""},
      {"GET", "/.thumb.webp", 400, "text/plain", ""},
      {"GET", "/../" + id.substr(3) + ".png", 400, "text/plain", ""},
      {"POST", "/" + id + ".png", 405, "text/plain", ""},
      {"PUT", "/" + id + ".png", 405, "text/plain", ""},
  };
  for (const auto& c : cases) {
    auto response = serve_stored_asset(store.get(), c.method, c.path);
    EXPECT_EQ(response.status, c.status) << c.method << " " << c.path;
    EXPECT_EQ(header(response, "Content-Type"), c.type) << c.path;
    // Every answer, errors included, must carry nosniff.
    EXPECT_EQ(header(response, "X-Content-Type-Options"), "nosniff");
    // Only 200 answers carry the year-long cache header (31536000 s = 365 × 86400), so a 404 or
    // 503 is never kept by a cache.
    EXPECT_EQ(header(response, "cache-control"), c.status == 200 ? "public, max-age=31536000, immutable" : "<none>");
    EXPECT_EQ(body_of(response), c.body) << c.method << " " << c.path;
  }
}

TEST_F(AssetSchemeTest, UnavailableStateOrFolder) {
  const std::string name = "/0123456789abcdef0123456789abcdef.png";
  // A null state still gives 405 to POST, so the method is judged before the state is needed.
  EXPECT_EQ(serve_stored_asset(nullptr, "GET", name).status, 503);
  EXPECT_EQ(serve_stored_asset(nullptr, "POST", name).status, 405);
  auto no_dir = make(std::nullopt);
  EXPECT_EQ(serve_stored_asset(no_dir.get(), "GET", name).status, 503);
  // With no directory, a bad name is still 400: the name is checked before the directory is.
  EXPECT_EQ(serve_stored_asset(no_dir.get(), "GET", "/x.png").status, 400);
}

TEST_F(AssetSchemeTest, HeadReadsNoByteAndGetStreams) {
  const std::string id = "0123456789abcdef0123456789abcdef";
  std::string big(3'000'000, 'b');
  fs.add_file(path_of(id, id + ".png"), big);
  fs.clear_calls();
  EXPECT_EQ(serve_stored_asset(store.get(), "HEAD", "/" + id + ".png").status, 200);
  // `rfind(prefix, 0) == 0` is a prefix test. No recorded call may start with "read", so HEAD gets
  // its answer without reading the file.
  for (const std::string& call : fs.calls()) EXPECT_NE(call.rfind("read", 0), 0u) << call;

  auto response = serve_stored_asset(store.get(), "GET", "/" + id + ".png");
  ASSERT_TRUE(response.stream);
  // The 3,000,000 bytes never sit in `body`; the length comes from `stream_length` and the bytes
  // from the stream.
  EXPECT_TRUE(response.body.empty());
  EXPECT_EQ(response.stream_length, big.size());
  EXPECT_EQ(body_of(response), big);

  // A refused open is answered 404 here. StreamOpensTheFileOnlyWhenRead covers a failure that
  // comes only after the answer is built.
  fs.fail(FileOp::OpenRead, EACCES);
  EXPECT_EQ(serve_stored_asset(store.get(), "GET", "/" + id + ".png").status, 404);
}

TEST_F(AssetSchemeTest, LengthAndByteRanges) {
  const std::string id = "0123456789abcdef0123456789abcdef";
  const std::string bytes = "0123456789";
  fs.add_file(path_of(id, id + ".png"), bytes);
  const std::string path = "/" + id + ".png";

  struct Case {
    std::string method;
    std::string range;
    int status;
    std::string length;
    std::string content_range;
    std::string body;
  };
  const Case cases[] = {
      {"GET", "", 200, "10", "<none>", bytes},
      {"HEAD", "", 200, "10", "<none>", ""},
      {"GET", "bytes=0-3", 206, "4", "bytes 0-3/10", "0123"},
      {"GET", "bytes=7-", 206, "3", "bytes 7-9/10", "789"},
      {"GET", "bytes=8-100", 206, "2", "bytes 8-9/10", "89"},
      {"GET", "bytes=-4", 206, "4", "bytes 6-9/10", "6789"},
      {"GET", "bytes=-40", 206, "10", "bytes 0-9/10", bytes},
      {"HEAD", "bytes=2-2", 206, "1", "bytes 2-2/10", ""},
      {"GET", "bytes=10-", 416, "<none>", "bytes */10", ""},
      {"GET", "bytes=-0", 416, "<none>", "bytes */10", ""},
      // Not one plain range: the whole file.
      {"GET", "bytes=0-1,4-5", 200, "10", "<none>", bytes},
      {"GET", "bytes=5-2", 200, "10", "<none>", bytes},
      {"GET", "bytes=x-2", 200, "10", "<none>", bytes},
      {"GET", "items=0-2", 200, "10", "<none>", bytes},
      {"GET", "bytes=99999999999999999999-", 200, "10", "<none>", bytes},
  };
  for (const auto& c : cases) {
    auto response = serve_stored_asset(store.get(), c.method, path, c.range);
    EXPECT_EQ(response.status, c.status) << c.method << " " << c.range;
    EXPECT_EQ(header(response, "Content-Length"), c.length) << c.range;
    EXPECT_EQ(header(response, "Content-Range"), c.content_range) << c.range;
    // `stream_length` counts only the bytes sent: the part's size for 206, and zero for HEAD and
    // 416.
    EXPECT_EQ(response.stream_length, c.body.size()) << c.range;
    EXPECT_EQ(body_of(response), c.body) << c.method << " " << c.range;
  }
}

TEST_F(AssetSchemeTest, StreamOpensTheFileOnlyWhenRead) {
  const std::string id = "0123456789abcdef0123456789abcdef";
  fs.add_file(path_of(id, id + ".png"), "bytes");
  auto response = serve_stored_asset(store.get(), "GET", "/" + id + ".png");
  ASSERT_TRUE(response.stream);
  // Gone between the look-up and the web view's first read: a cut body, never a wrong one.
  fs.fail(FileOp::OpenRead, ENOENT);
  char buffer[8];
  // No value rather than a zero count, so the web view sees a failed read instead of a complete
  // but empty body.
  EXPECT_FALSE(response.stream->read(buffer, sizeof buffer).has_value());
}

// A pipe put at a content name must not block the worker that looks it up.
TEST(AssetSchemeRealFiles, PipeAtAContentNameIsRefusedWithoutBlocking) {
  const std::string id = "0123456789abcdef0123456789abcdef";
  // A process-specific directory keeps parallel runs from sharing the FIFOs.
  auto dir = std::filesystem::temp_directory_path() / ("asset-scheme-fifo-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir / "01");
  // Opening a FIFO for reading blocks until a writer appears. A look-up that opened these would
  // hang, so both are expected to be refused as 404.
  ASSERT_EQ(::mkfifo((dir / "01" / (id + ".thumb.webp")).c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((dir / "01" / (id + ".png")).c_str(), 0600), 0);
  TrayAssets store(dir);
  // The answers run on another thread and get 5 seconds, so a blocking look-up fails the test
  // instead of stalling the suite.
  auto answers = std::async(std::launch::async, [&] {
    return std::pair(serve_stored_asset(&store, "GET", "/" + id + ".thumb.webp").status,
                     serve_stored_asset(&store, "HEAD", "/" + id + ".png").status);
  });
  ASSERT_EQ(answers.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(answers.get(), std::pair(404, 404));
  std::filesystem::remove_all(dir);
}

TEST_F(AssetSchemeTest, AnswersOnWorkersAndRefusesWhenTheyCannotRun) {
  const std::string id = "0123456789abcdef0123456789abcdef";
  fs.add_file(path_of(id, id + ".png"), "bytes");
  // The no-op deleter leaves ownership with the fixture while giving `answer_stored_asset` the
  // shared_ptr its getter must return.
  std::shared_ptr<TrayAssets> shared(store.get(), [](TrayAssets*) {});
  auto ask = [&](shell::SchemeWorkers& workers, std::vector<std::pair<std::string, std::string>> headers) {
    // The responder may run on a worker thread. The promise carries its answer back, and `get()`
    // waits for it.
    std::promise<shell::UriSchemeResponse> answered;
    auto answer = answered.get_future();
    shell::UriSchemeRequest request;
    request.method = "GET";
    request.path = "/" + id + ".png";
    request.headers = std::move(headers);
    answer_stored_asset(workers, [shared] { return shared; }, request,
                        shell::UriSchemeResponder([&answered](shell::UriSchemeResponse response) {
                          answered.set_value(std::move(response));
                        }));
    return answer.get();
  };

  shell::SchemeWorkers workers(1, 4);
  // The header is named "RANGE" in capitals and still yields 206, so the Range header is found
  // whatever its case. Bytes 1–2 of "bytes" are "yt".
  auto ranged = ask(workers, {{"RANGE", "bytes=1-2"}});
  EXPECT_EQ(ranged.status, 206);
  EXPECT_EQ(body_of(ranged), "yt");

  // The system refuses every thread: an error answer, never an abort.
  shell::SchemeWorkers refused(2, 4, [](std::function<void()>) -> std::thread {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  });
  // `ask` blocks on the future, so this returns only if the responder is called although no worker
  // thread could be made.
  auto answer = ask(refused, {});
  EXPECT_EQ(answer.status, 503);
  EXPECT_EQ(header(answer, "Content-Type"), "text/plain");
}

}  // namespace
}  // namespace tray_assets
