// The "omasset" scheme's answers as a table: methods, names, content types, headers and bodies;
// a HEAD reads no byte of the file, and a GET streams the file rather than holding it.

#include "tray_assets/asset_scheme.h"

#include <cerrno>

#include <gtest/gtest.h>

#include "tray_assets/test_store.h"

namespace tray_assets {
namespace {

using data_backup::FileOp;

std::string header(const shell::UriSchemeResponse& response, std::string_view name) {
  for (const auto& [key, value] : response.headers)
    if (key == name) return value;
  return "<none>";
}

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

class AssetSchemeTest : public ::testing::Test, public TestStore {};

TEST_F(AssetSchemeTest, AnswersByMethodAndName) {
  const std::string id = "0123456789abcdef0123456789abcdef";
  const std::string missing = "fedcba9876543210fedcba9876543210";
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
    EXPECT_EQ(header(response, "X-Content-Type-Options"), "nosniff");
    EXPECT_EQ(header(response, "cache-control"), c.status == 200 ? "public, max-age=31536000, immutable" : "<none>");
    EXPECT_EQ(body_of(response), c.body) << c.method << " " << c.path;
  }
}

TEST_F(AssetSchemeTest, UnavailableStateOrFolder) {
  const std::string name = "/0123456789abcdef0123456789abcdef.png";
  EXPECT_EQ(serve_stored_asset(nullptr, "GET", name).status, 503);
  EXPECT_EQ(serve_stored_asset(nullptr, "POST", name).status, 405);
  auto no_dir = make(std::nullopt);
  EXPECT_EQ(serve_stored_asset(no_dir.get(), "GET", name).status, 503);
  EXPECT_EQ(serve_stored_asset(no_dir.get(), "GET", "/x.png").status, 400);
}

TEST_F(AssetSchemeTest, HeadReadsNoByteAndGetStreams) {
  const std::string id = "0123456789abcdef0123456789abcdef";
  std::string big(3'000'000, 'b');
  fs.add_file(path_of(id, id + ".png"), big);
  fs.clear_calls();
  EXPECT_EQ(serve_stored_asset(store.get(), "HEAD", "/" + id + ".png").status, 200);
  for (const std::string& call : fs.calls()) EXPECT_NE(call.rfind("read", 0), 0u) << call;

  auto response = serve_stored_asset(store.get(), "GET", "/" + id + ".png");
  ASSERT_TRUE(response.stream);
  EXPECT_TRUE(response.body.empty());
  EXPECT_EQ(response.stream_length, big.size());
  EXPECT_EQ(body_of(response), big);

  fs.fail(FileOp::OpenRead, EACCES);
  EXPECT_EQ(serve_stored_asset(store.get(), "GET", "/" + id + ".png").status, 404);
}

}  // namespace
}  // namespace tray_assets
