// Proves the packager finds exactly the inline scripts a browser would run, computes their digests
// in the form the content security policy needs, stores identical files once, and that every
// stored stream decompresses to the exact exported bytes.

#include "pack_web/package.h"

#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace pack_web {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The cases cover a quoted ">" inside an attribute, uppercase tag names and an uppercase closing
// tag, a commented-out script, "<scripts>" (a longer tag name, so not a script), an empty script
// giving one empty string, a "<" inside script text, and an unterminated script that runs to the
// end of the text.
TEST(InlineScripts, FindsOnlyScriptElementsWithoutSource) {
  struct Case {
    std::string html;
    std::vector<std::string> scripts;
  };
  const std::vector<Case> cases = {
      {"<head><script>a()</script></head>", {"a()"}},
      {"<script src=\"/x.js\" async=\"\"></script><script>b()</script>", {"b()"}},
      {"<script SRC='/x.js'></script>", {}},
      {"<script data-x=\"a>b\" id=t>c()</script>", {"c()"}},
      {"<!-- <script>hidden()</script> --><script>shown()</script>", {"shown()"}},
      {"<SCRIPT type=\"module\">d()</SCRIPT >", {"d()"}},
      {"<scripts>no</scripts><script>\n  e();\n</script>", {"\n  e();\n"}},
      {"<script></script>", {""}},
      {"<script>if (a < b) f(\"</div>\")</script>", {"if (a < b) f(\"</div>\")"}},
      {"<script>unterminated", {"unterminated"}},
      {"<p>no scripts</p>", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(inline_scripts(c.html), c.scripts) << c.html;
}

TEST(ScriptDigest, IsQuotedSha256InPaddedBase64) {
  // Both expected values are fixed digests; a wrong hash or a Base64 form other than standard
  // padded fails here.
  EXPECT_EQ(script_digest(""), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
  EXPECT_EQ(script_digest("alert('Hello, world.');"), "'sha256-qznLcsROx4GACP2dm0UCKCzCG+HiZ1guq6ZZDob/Tng='");
  // 53 is 8 for "'sha256-", 44 Base64 characters for 32 hash bytes (4 × ⌈32/3⌉), and 1 for the
  // closing quote.
  EXPECT_EQ(script_digest("x").size(), 53u);
}

// The table hands back bytes, so they are turned into a string to compare against the exported
// content.
std::string text_of(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

TEST(BuildPackage, StoresIdenticalFilesOnceAndRestoresEveryByte) {
  // The explicit length 16 keeps the three embedded zero bytes, which a plain C-string conversion
  // would stop at.
  std::string binary("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
  std::string repetitive(100000, 'a');
  const std::vector<ExportedFile> files = {
      {"/404.html", "<script>nf()</script>"},
      {"/_not-found.html", "<script>nf()</script>"},
      {"/app-icon.png", binary},
      {"/big.txt", repetitive},
      {"/empty.txt", ""},
      {"/index.html", "<script src=\"/a.js\"></script><script>one()</script><script>two()</script>"},
      {"/a.js", "console.log(1)"},
  };
  auto built = build_package(files);
  ASSERT_TRUE(built.ok()) << built.error();
  const Package& package = built.value();
  EXPECT_EQ(package.entries.size(), 7u);
  // Seven files but six blobs: "/404.html" and "/_not-found.html" have the same content, and the
  // empty file still gets its own stream.
  EXPECT_EQ(package.blobs.size(), 6u);

  PackageView view(package);
  const config::AssetTable& table = view.table();
  for (const ExportedFile& file : files) {
    auto bytes = table.get(file.key);
    ASSERT_TRUE(bytes.has_value()) << file.key;
    EXPECT_EQ(text_of(*bytes), file.content) << file.key;
  }
  EXPECT_FALSE(table.get("/missing.html").has_value());
  EXPECT_EQ(table.get("/404.html"), table.get("/_not-found.html"));
  // The 100000 repeated bytes compress to a tiny stream, which pulls the total stored size under a
  // tenth of the raw size.
  EXPECT_LT(table.stored_bytes(), table.file_bytes() / 10);

  // Only ".js" files count as scripts; the pages' inline scripts stay out of this list.
  EXPECT_THAT(table.script_digests, ElementsAre(script_digest("console.log(1)")));
  // The expected lists put the shared script digests first, then the page's own inline digests;
  // the "src" script adds nothing, and a non-page key gets only the shared list.
  EXPECT_THAT(table.digests("/index.html"),
              ElementsAre(script_digest("console.log(1)"), script_digest("one()"), script_digest("two()")));
  EXPECT_THAT(table.digests("/404.html"), ElementsAre(script_digest("console.log(1)"), script_digest("nf()")));
  EXPECT_THAT(table.digests("/big.txt"), ElementsAre(script_digest("console.log(1)")));
}

TEST(BuildPackage, EmptyExportGivesEmptyTable) {
  auto built = build_package({});
  ASSERT_TRUE(built.ok());
  PackageView view(built.value());
  EXPECT_THAT(view.table().assets, IsEmpty());
  EXPECT_THAT(view.table().digests("/index.html"), IsEmpty());
  // Even with nothing exported, the generated source must still define the accessor so the program
  // links.
  EXPECT_NE(table_source(built.value()).find("packaged_front_end()"), std::string::npos);
}

class ReadExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps concurrent runs apart, and the removal clears leftovers from an earlier
    // failed run.
    root_ = std::filesystem::path(::testing::TempDir()) / ("pack_web_export-" + std::to_string(::getpid()));
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_ / "fonts");
    write("index.html", "<html></html>");
    write("fonts/OFL.txt", "licence");
    write(".ombrelute-exported", "");
  }
  void TearDown() override { std::filesystem::remove_all(root_); }
  void write(const std::string& relative, const std::string& content) {
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // the test reads it.
    std::ofstream(root_ / relative, std::ios::binary) << content;
  }
  std::filesystem::path root_;
};

TEST_F(ReadExportTest, KeysAreSlashPathsWithoutTheExportStamp) {
  auto files = read_export(root_);
  ASSERT_TRUE(files.ok()) << files.error();
  // The stamp is skipped, and sorting puts "/fonts/…" before "/index.html".
  ASSERT_EQ(files.value().size(), 2u);
  EXPECT_EQ(files.value()[0].key, "/fonts/OFL.txt");
  EXPECT_EQ(files.value()[0].content, "licence");
  EXPECT_EQ(files.value()[1].key, "/index.html");
}

TEST_F(ReadExportTest, MissingFolderIsAnEmptyExport) {
  // The path does not exist, so the directory check fails and an empty success is returned rather
  // than an error.
  auto files = read_export(root_ / "absent");
  ASSERT_TRUE(files.ok());
  EXPECT_THAT(files.value(), IsEmpty());
}

}  // namespace
}  // namespace pack_web
