// The dropped "text/uri-list" made into local paths: what is kept, what is skipped, and that a
// list past the cap is converted only as far as the cap and the rest only counted.
#include "shell/gtk/file_drop_capture.h"

#include <string>

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace shell::gtk
