// The dropped "text/uri-list" made into local paths: what is kept, what is skipped, and that a
// list past the cap is converted only as far as the cap and the rest only counted. A drag's HTML
// read as UTF-8 whichever form it came in, and capped.
#include "shell/gtk/outside_drag_capture.h"

#include <string>

#include <gtest/gtest.h>

#include "shell/outside_drags.h"

namespace shell::gtk {
namespace {

TEST(DroppedUriList, KeepsLocalFilesWithTheirTypes) {
  auto dropped = local_paths_of_uri_list(
      "# a comment\r\n"
      "file:///home/me/notes%20one.txt\r\n"
      "\r\n"
      "  file://localhost/home/me/photo.JPG  \r\n"
      "file://elsewhere.example/share/a.png\r\n"
      "https://example.com/page\r\n"
      "file:///home/me/folder\n"
      "file:///home/me/unknown.zzz-none");
  ASSERT_EQ(dropped.paths.size(), 4u);
  EXPECT_EQ(dropped.paths[0].path, "/home/me/notes one.txt");
  EXPECT_EQ(dropped.paths[0].type, "text/plain");
  EXPECT_EQ(dropped.paths[1].path, "/home/me/photo.JPG");
  EXPECT_EQ(dropped.paths[1].type, "image/jpeg");
  EXPECT_EQ(dropped.paths[2].path, "/home/me/folder");
  EXPECT_EQ(dropped.paths[3].type, "");
  EXPECT_EQ(dropped.left_out, 0u);
}

TEST(DroppedUriList, ConvertsOnlyUpToTheCapAndCountsTheFilesPastIt) {
  std::string list;
  for (std::size_t n = 0; n < FileDrops::kMaxEntries + 20'000; ++n) list += "file:///data/f" + std::to_string(n) + ".txt\r\n";
  list += "https://example.com/not-a-file\r\n# comment\r\n";
  auto dropped = local_paths_of_uri_list(list);
  ASSERT_EQ(dropped.paths.size(), FileDrops::kMaxEntries);
  EXPECT_EQ(dropped.paths.back().path, "/data/f" + std::to_string(FileDrops::kMaxEntries - 1) + ".txt");
  EXPECT_EQ(dropped.left_out, 20'000u);
}

// Browsers send HTML as UTF-8 or as UTF-16 with its byte-order mark; either reads as UTF-8, cut at
// the cap, and a broken end keeps what came before it.
TEST(DraggedHtml, ReadsUtf8AndUtf16AndKeepsToTheCap) {
  const std::string utf16le("\xFF\xFE<\0p\0>\0\xE9\0", 10);
  const std::string utf16be("\xFE\xFF\0<\0p\0>\0\xE9", 10);
  const std::string cut_pair("\xFF\xFE" "a\0\x3D\xD8", 6);  // "a" then half a surrogate pair
  const std::pair<std::string, std::string> cases[] = {
      {"<p>caf\xC3\xA9</p>", "<p>caf\xC3\xA9</p>"},
      {utf16le, "<p>\xC3\xA9"},
      {utf16be, "<p>\xC3\xA9"},
      {cut_pair, "a"},
      {"", ""},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(drag_html_text(bytes), text);
  EXPECT_EQ(drag_html_text(std::string(kMaxDragTextBytes + 10, 'x')).size(), kMaxDragTextBytes);
  std::string wide("\xFF\xFE", 2);
  for (std::size_t n = 0; n < kMaxDragTextBytes; ++n) wide += std::string("x\0", 2);
  EXPECT_EQ(drag_html_text(wide).size(), kMaxDragTextBytes / 2);
}

}  // namespace
}  // namespace shell::gtk
