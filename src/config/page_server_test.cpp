// Proves that request paths resolve to the packaged file the pages expect (with the index document
// as the last fallback), that content types follow the request path, and that each page document
// carries its own script digests in the content security policy, checked against digests computed
// here from the documents themselves.

#include "config/page_server.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include "config/content_security_policy.h"
#include "pack_web/package.h"

namespace config {
namespace {

using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAreArray;

// The digest form, computed independently of the packager.
std::string digest_of(std::string_view text) {
  // Hashes the text's bytes with SHA-256 and base64-encodes the 32-byte digest. EVP_EncodeBlock
  // writes 44 characters and a NUL into the 64-byte buffer and returns 44, so the NUL is left out.
  // The result is the quoted hash source a policy lists: 'sha256-' plus those 44 characters plus a
  // closing quote.
  std::array<unsigned char, SHA256_DIGEST_LENGTH> hash{};
  SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), hash.data());
  std::array<unsigned char, 64> base64{};
  int length = EVP_EncodeBlock(base64.data(), hash.data(), static_cast<int>(hash.size()));
  return "'sha256-" + std::string(reinterpret_cast<const char*>(base64.data()), static_cast<std::size_t>(length)) + "'";
}

// Inline scripts by plain search: enough for documents whose scripts hold no "</script".
std::vector<std::string> inline_scripts_of(const std::string& html) {
  // Each match of "<script" yields the text between the tag's '>' and the next "</script>", unless
  // the tag text holds " src=", so an external script contributes nothing. The search resumes at
  // the closing tag, which "<script" does not match because it starts with "</". For kIndexHtml
  // this gives "index.one()" then "index.two()" in document order, which is the order the policy
  // is checked in.
  std::vector<std::string> scripts;
  std::size_t at = 0;
  while ((at = html.find("<script", at)) != std::string::npos) {
    std::size_t tag_end = html.find('>', at);
    std::size_t close = html.find("</script>", tag_end);
    std::string tag = html.substr(at, tag_end - at);
    if (tag.find(" src=") == std::string::npos) scripts.push_back(html.substr(tag_end + 1, close - tag_end - 1));
    at = close;
  }
  return scripts;
}

// Returns the value of the first header with exactly this name, or "<absent>" when none matches.
// The tests compare against "<absent>" to prove a header is missing.
std::string header(const shell::PageResponse& response, std::string_view name) {
  for (const auto& [key, value] : response.headers) {
    if (key == name) return value;
  }
  return "<absent>";
}

std::string body_text(const shell::PageResponse& response) { return std::string(response.body.begin(), response.body.end()); }

// Returns the sources of the first directive with this name, in policy order, or an empty list
// when the policy has no such directive.
std::vector<std::string> directive_sources(const std::string& policy, std::string_view name) {
  for (const Directive& directive : parse_content_security_policy(policy)) {
    if (directive.name == name) return directive.sources;
  }
  return {};
}

// The index document has one external script and two inline ones, so its policy must carry two
// document digests; the other documents carry one or two each. kNotFoundHtml is served under two
// keys.
const std::string kIndexHtml =
    "<!DOCTYPE html><html><head><script src=\"/_next/a.js\" async=\"\"></script>"
    "<script>index.one()</script></head><body><script>index.two()</script></body></html>";
const std::string kBoardHtml = "<!DOCTYPE html><html><body><script>board()</script></body></html>";
const std::string kNoticesHtml = "<!DOCTYPE html><script>notices.one()</script><script>notices.two()</script>";
const std::string kNotFoundHtml = "<!DOCTYPE html><meta name=\"robots\" content=\"noindex\"/><script>nf()</script>";
// These are built with explicit lengths because the bytes include zeros, which would end a plain
// C-string constructor early. The content types expected for these files come from these leading
// bytes.
const std::string kWasm("\0asm\1\0\0\0", 8);
const std::string kPng("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x20\0\0\0\x20", 24);

class PageServerTest : public ::testing::Test {
 protected:
  // Packages the files once for the whole suite. The view is made from *package_ and deleted
  // before it, so the package outlives every use of the view. The two .js files under /_next are
  // the scripts whose digests every page document's policy is expected to list.
  static void SetUpTestSuite() {
    std::vector<pack_web::ExportedFile> files = {
        {"/index.html", kIndexHtml},
        {"/integrated-board.html", kBoardHtml},
        {"/notifications.html", kNoticesHtml},
        {"/404.html", kNotFoundHtml},
        {"/_not-found.html", kNotFoundHtml},
        {"/index.txt", "0:{\"b\":\"build\"}"},
        {"/fonts/OFL.txt", "SIL OPEN FONT LICENSE"},
        {"/fonts/PretendardVariable.woff2", std::string("wOF2\0\1\0\0", 8)},
        {"/app-icon.png", kPng},
        {"/_next/static/media/webp_enc.wasm", kWasm},
        {"/_next/a.js", "self.a=1"},
        {"/_next/b.js", "self.b=2"},
        {"/_next/style.css", "body{margin:0}"},
        {"/_next/middleware.json", "[]"},
    };
    package_ = new pack_web::Package(pack_web::build_package(files).value());
    view_ = new pack_web::PackageView(*package_);
  }
  static void TearDownTestSuite() {
    delete view_;
    delete package_;
  }
  // Serves one request from the suite's table under the configured policy, so each test sees the
  // policy the program ships.
  static shell::PageResponse get(const std::string& path, const std::string& method = "GET") {
    return serve_page(view_->table(), configured_content_security_policy(), {method, path});
  }
  static pack_web::Package* package_;
  static pack_web::PackageView* view_;
};

// Both are null until SetUpTestSuite runs and are freed by TearDownTestSuite.
pack_web::Package* PageServerTest::package_ = nullptr;
pack_web::PackageView* PageServerTest::view_ = nullptr;

TEST_F(PageServerTest, ResolvesPathsToFilesWithTheirContentTypes) {
  struct Case {
    std::string path;
    std::string body;
    std::string content_type;
  };
  // Decoded escapes ("%2D", "%2d"), a doubled slash with ".", a trailing slash and a backslash
  // separator all reach the same key as the plain path. In the last group the last component has
  // no extension and no key matches, so each walks the fallbacks to /index.html. "/a\\b" becomes
  // key "/a/b", "/%FF%FE" becomes replacement characters, ".." stays a component and matches
  // nothing, and ".hidden" is expected not to count as an extension.
  const std::vector<Case> cases = {
      {"/", kIndexHtml, "text/html"},
      {"", kIndexHtml, "text/html"},
      {"/index.html", kIndexHtml, "text/html"},
      {"/integrated-board", kBoardHtml, "text/html"},
      {"/integrated-board/", kBoardHtml, "text/html"},
      {"/integrated%2Dboard", kBoardHtml, "text/html"},
      {"/integrated%2dboard.html", kBoardHtml, "text/html"},
      {"//./integrated-board", kBoardHtml, "text/html"},
      {"/notifications", kNoticesHtml, "text/html"},
      {"/404", kNotFoundHtml, "text/html"},
      {"/_not-found", kNotFoundHtml, "text/html"},
      {"/index.txt", "0:{\"b\":\"build\"}", "text/plain"},
      {"/fonts/OFL.txt", "SIL OPEN FONT LICENSE", "text/plain"},
      {"/fonts\\OFL.txt", "SIL OPEN FONT LICENSE", "text/plain"},
      {"/fonts/PretendardVariable.woff2", std::string("wOF2\0\1\0\0", 8), "application/font-woff"},
      {"/app-icon.png", kPng, "image/png"},
      {"/_next/static/media/webp_enc.wasm", kWasm, "application/wasm"},
      {"/_next/a.js", "self.a=1", "text/javascript"},
      {"/_next/style.css", "body{margin:0}", "text/css"},
      {"/_next/middleware.json", "[]", "application/json"},
      // Paths that match nothing fall back to the index document.
      {"/a\\b", kIndexHtml, "text/html"},
      {"/settings/unknown", kIndexHtml, "text/html"},
      {"/%zz", kIndexHtml, "text/html"},
      {"/%FF%FE", kIndexHtml, "text/html"},
      {"/../secret", kIndexHtml, "text/html"},
      {"/.hidden", kIndexHtml, "text/html"},
  };
  // Each failing expectation names the path, since all cases share one loop.
  for (const Case& c : cases) {
    shell::PageResponse response = get(c.path);
    EXPECT_EQ(response.status, 200) << c.path;
    EXPECT_EQ(body_text(response), c.body) << c.path;
    EXPECT_EQ(header(response, "Content-Type"), c.content_type) << c.path;
  }
}

// A missing file with an extension is missing: the index document under a script's or a style
// sheet's name would be run or applied as one.
TEST_F(PageServerTest, AMissingFileWithAnExtensionAnswersNotFound) {
  // An extension on the last component is enough. "/%78.js" is still refused after decoding,
  // "/index.html.map" is refused although "/index.html" exists, and "/a.b/c.json" is refused for
  // its last component only. Each path is checked for GET and HEAD: a 404 is plain text with no
  // body and no policy.
  for (std::string path : {"/x.js", "/_next/missing.js", "/_next/missing.css", "/nothing.txt", "/fonts/none.woff2",
                           "/missing.html", "/integrated-board.js", "/%78.js", "/index.html.map", "/a.b/c.json"}) {
    for (std::string method : {"GET", "HEAD"}) {
      shell::PageResponse response = get(path, method);
      EXPECT_EQ(response.status, 404) << method << " " << path;
      EXPECT_EQ(header(response, "Content-Type"), "text/plain") << path;
      EXPECT_TRUE(response.body.empty()) << path;
      EXPECT_EQ(header(response, "Content-Security-Policy"), "<absent>") << path;
    }
  }
}

// Resolution only strips one trailing slash and decodes, so "/a//./b/" resolves to "a//./b" and
// only the key collapses it to "/a/b". A cut-off multi-byte sequence yields one replacement
// character, "%C0%AF" yields two, and the incomplete escape "%4" is kept as written.
TEST(RequestPath, DecodesAndNormalises) {
  struct Case {
    std::string request;
    std::string resolved;
    std::string key;
  };
  const std::vector<Case> cases = {
      {"/", "index.html", "/index.html"},
      {"", "index.html", "/index.html"},
      {"/integrated-board/", "integrated-board", "/integrated-board"},
      {"/integrated%2Dboard", "integrated-board", "/integrated-board"},
      {"/a\\b", "a\\b", "/a/b"},
      {"/a//./b/", "a//./b", "/a/b"},
      {"/%E3%85%8E", "\xE3\x85\x8E", "/\xE3\x85\x8E"},
      {"/%E3%85", "\xEF\xBF\xBD", "/\xEF\xBF\xBD"},
      {"/%C0%AF", "\xEF\xBF\xBD\xEF\xBF\xBD", "/\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"/%4", "%4", "/%4"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(resolve_request_path(c.request), c.resolved) << c.request;
    EXPECT_EQ(asset_key_for(resolve_request_path(c.request)), c.key) << c.request;
  }
}

// The expected script-src is the three fixed sources, then the digests of the packaged scripts in
// key order, then the digests of the served document's inline scripts in document order;
// ElementsAreArray checks that order. "/no/such/page" falls back to the index document and so gets
// the index digests. style-src and default-src carry no digests.
TEST_F(PageServerTest, EachPageDocumentGetsItsOwnDigests) {
  std::vector<std::string> global = {digest_of("self.a=1"), digest_of("self.b=2")};
  struct Case {
    std::string path;
    std::string document;
  };
  const std::vector<Case> cases = {
      {"/", kIndexHtml},          {"/integrated-board", kBoardHtml}, {"/integrated-board/", kBoardHtml},
      {"/notifications", kNoticesHtml}, {"/404", kNotFoundHtml},     {"/_not-found.html", kNotFoundHtml},
      {"/no/such/page", kIndexHtml},
  };
  for (const Case& c : cases) {
    std::string policy = header(get(c.path), "Content-Security-Policy");
    std::vector<std::string> expected = {"'self'", "'unsafe-inline'", "'unsafe-eval'"};
    expected.insert(expected.end(), global.begin(), global.end());
    for (const std::string& script : inline_scripts_of(c.document)) expected.push_back(digest_of(script));
    EXPECT_THAT(directive_sources(policy, "script-src"), ElementsAreArray(expected)) << c.path;
    EXPECT_THAT(directive_sources(policy, "style-src"), ElementsAreArray({"'self'", "'unsafe-inline'"})) << c.path;
    EXPECT_THAT(directive_sources(policy, "default-src"), ElementsAreArray({"'self'"})) << c.path;
  }
}

// Only page documents get the header: a text file, a script and an image carry none.
TEST_F(PageServerTest, OtherFilesCarryNoPolicy) {
  for (std::string path : {"/index.txt", "/_next/a.js", "/app-icon.png"}) {
    EXPECT_EQ(header(get(path), "Content-Security-Policy"), "<absent>") << path;
  }
}

// Headers are compared whole, so HEAD must produce the same header list, in the same order, as GET
// for both page documents and plain files.
TEST_F(PageServerTest, HeadAnswersTheHeadersOfGetWithoutBody) {
  for (std::string path : {"/", "/integrated-board", "/index.txt", "/fonts/OFL.txt"}) {
    shell::PageResponse head = get(path, "HEAD");
    shell::PageResponse full = get(path);
    EXPECT_EQ(head.status, 200) << path;
    EXPECT_EQ(head.headers, full.headers) << path;
    EXPECT_THAT(head.body, IsEmpty()) << path;
  }
}

// Serves a one-document package under a policy that names only default-src. The test expects the
// placeholders to be gone from the body and a digits-only script nonce that differs from the style
// nonce. It also expects script-src and style-src built from 'self' and their nonce, with the
// inline script's digest after the script nonce.
TEST(PageServer, NoncePlaceholdersBecomeFreshNoncesInTheDocumentAndThePolicy) {
  std::string html = "<script nonce=\"__OMBRELUTE_SCRIPT_NONCE__\">a()</script>"
                     "<style nonce=\"__OMBRELUTE_STYLE_NONCE__\">p{}</style>";
  auto package = pack_web::build_package({{"/index.html", html}}).value();
  pack_web::PackageView view(package);
  shell::PageResponse response = serve_page(view.table(), "default-src 'self'", {"GET", "/"});
  std::string body = body_text(response);
  std::string policy = header(response, "Content-Security-Policy");
  EXPECT_EQ(body.find("__OMBRELUTE_"), std::string::npos);

  // Returns the value between the given attribute prefix and the next quote; it relies on the
  // prefix being in the body.
  auto nonce_in_body = [&](std::string_view before) {
    std::size_t start = body.find(before) + before.size();
    return body.substr(start, body.find('"', start) - start);
  };
  std::string script_nonce = nonce_in_body("<script nonce=\"");
  std::string style_nonce = nonce_in_body("<style nonce=\"");
  EXPECT_THAT(script_nonce, ::testing::MatchesRegex("[0-9]+"));
  EXPECT_NE(script_nonce, style_nonce);
  EXPECT_THAT(directive_sources(policy, "script-src"),
              ElementsAreArray(std::vector<std::string>{"'self'", "'nonce-" + script_nonce + "'", digest_of("a()")}));
  EXPECT_THAT(directive_sources(policy, "style-src"), ElementsAreArray(std::vector<std::string>{"'self'", "'nonce-" + style_nonce + "'"}));
}

// A hand-made table: the index entry takes the compressed bytes from a real package, while the
// board entry holds bytes that do not decompress. Serving "/integrated-board" must treat that
// entry as missing and fall through to the index, answering 200 with "index" rather than an error.
TEST(PageServer, StreamThatDoesNotDecompressCountsAsAbsent) {
  const std::string index = pack_web::build_package({{"/index.html", "index"}}).value().blobs[0];
  const std::array<PackagedAsset, 2> assets = {{{"/index.html", index, 5}, {"/integrated-board.html", "not brotli", 20}}};
  AssetTable table{assets, {}, {}};
  shell::PageResponse response = serve_page(table, "", {"GET", "/integrated-board"});
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(body_text(response), "index");
}

// With no index in the table the last fallback fails too, so both an exact path and an unknown one
// answer 404.
TEST(PageServer, TableWithoutIndexAnswersNotFound) {
  EXPECT_EQ(serve_page(AssetTable{}, "", {"GET", "/"}).status, 404);
  EXPECT_EQ(serve_page(AssetTable{}, "", {"GET", "/anything"}).status, 404);
}

// The program's own table against the export it was built from: every file is served as exported,
// and every page document's policy lists the digests of the scripts that the export holds.
TEST(PackagedFrontEnd, ServesTheExportWithItsDigests) {
  // The export folder comes from the build as OMBRELUTE_WEB_OUT; without that folder the test is
  // skipped rather than failed.
  const std::filesystem::path root = OMBRELUTE_WEB_OUT;
  if (!std::filesystem::is_directory(root)) GTEST_SKIP() << "no front-end export at " << root;

  std::map<std::string, std::string> files;
  // Collects every regular file except the export marker, keyed as the table keys are: a leading
  // "/" and the relative path with forward slashes, so keys match on every platform. The std::map
  // keeps them sorted.
  for (const auto& item : std::filesystem::recursive_directory_iterator(root)) {
    if (!item.is_regular_file() || item.path().filename() == ".ombrelute-exported") continue;
    std::ifstream in(item.path(), std::ios::binary);
    files["/" + item.path().lexically_relative(root).generic_string()] =
        std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  const AssetTable& table = packaged_front_end();
  // Equal counts show the compiled table and the export list the same number of files; the content
  // comparison below checks each file.
  ASSERT_EQ(table.assets.size(), files.size()) << "the table is older than the export; rebuild";

  // Every .js file of the export counts as a packaged script whose digest each page document
  // lists.
  std::vector<std::string> global;
  for (const auto& [key, content] : files) {
    if (key.ends_with(".js")) global.push_back(digest_of(content));
  }
  const std::string policy = configured_content_security_policy();
  for (const auto& [key, content] : files) {
    shell::PageResponse response = serve_page(table, policy, {"GET", key});
    ASSERT_EQ(body_text(response), content) << key;
    if (!key.ends_with(".html")) continue;
    std::vector<std::string> sources = directive_sources(header(response, "Content-Security-Policy"), "script-src");
    // The sources split into the three fixed ones, the packaged script digests and the document's
    // own digests; the size check keeps both slices inside the list. The packaged digests are
    // compared without order, because this list is in key order and the table's may differ.
    ASSERT_GE(sources.size(), 3u + global.size()) << key;
    std::vector<std::string> packaged_global(sources.begin() + 3, sources.begin() + 3 + static_cast<long>(global.size()));
    std::vector<std::string> own(sources.begin() + 3 + static_cast<long>(global.size()), sources.end());
    EXPECT_THAT(packaged_global, UnorderedElementsAreArray(global)) << key;
    std::vector<std::string> expected_own;
    for (const std::string& script : inline_scripts_of(content)) expected_own.push_back(digest_of(script));
    EXPECT_THAT(own, ElementsAreArray(expected_own)) << key;
  }
}

}  // namespace
}  // namespace config
