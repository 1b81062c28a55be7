// Drags from other programs, as the application hands them to the page: the types a page sees
// (a drag of files shows only "Files", never the paths its list names), capped text, the point a
// drop goes to, a busy page given one move at a time with only the latest waiting, a leave, and
// drops of text, links, HTML and files, each told to the source as the page answered.
#include "shell/outside_drags.h"

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "shell/headless/headless_app.h"
#include "shell/utf8.h"

namespace shell {
namespace {

OutsideDrag text_drag(std::uint64_t id) {
  OutsideDrag drag;
  drag.id = id;
  drag.offers_text = drag.offers_uri_list = drag.offers_html = true;
  drag.text = "https://example.org/a";
  drag.uri_list = "https://example.org/a\r\n";
  drag.html = "<a href=\"https://example.org/a\">a</a>";
  return drag;
}

TEST(OutsideDrags, APageSeesTheTypesABrowserShowsAndNeverAPath) {
  OutsideDrag files = text_drag(1);
  files.paths = {{"/home/me/secret.txt", "text/plain"}};
  OutsideDrag past_cap = text_drag(2);
  past_cap.left_out = 3;
  OutsideDrag link;
  link.offers_uri_list = link.offers_text = true;
  const std::pair<OutsideDrag, Json> cases[] = {
      {files, Json::array({"Files"})},
      {past_cap, Json::array({"Files"})},
      {text_drag(3), Json::array({"text/plain", "text/uri-list", "text/html"})},
      {link, Json::array({"text/plain", "text/uri-list"})},
      {OutsideDrag{}, Json::array()},
  };
  for (const auto& [drag, types] : cases) EXPECT_EQ(page_drag_types(drag), types) << types.dump();
  EXPECT_FALSE(OutsideDrag{}.offers_anything());
}

// The cap holds for the text the page gets, not for the bytes read: a broken byte becomes three.
TEST(OutsideDrags, TextIsCappedAtACharacterBoundaryAndMadeValid) {
  std::string long_text(kMaxDragTextBytes - 1, 'a');
  long_text += "\xC3\xA9tail";  // é across the cap
  EXPECT_EQ(capped_drag_text(long_text), std::string(kMaxDragTextBytes - 1, 'a'));
  EXPECT_EQ(capped_drag_text("ok \xFF!"), "ok \xEF\xBF\xBD!");
  EXPECT_EQ(capped_drag_text(""), "");

  std::string replaced;
  for (std::size_t n = 0; n < kMaxDragTextBytes / 3; ++n) replaced += kReplacementCharacter;
  for (std::size_t bytes : {kMaxDragTextBytes, 3 * kMaxDragTextBytes / 2}) {
    const std::string capped = capped_drag_text(std::string(bytes, '\xFF'));
    EXPECT_EQ(capped.size(), replaced.size()) << bytes;
    EXPECT_TRUE(capped == replaced) << bytes;  // whole characters only
  }
}

// A drop goes where the pointer is when it comes, while that lies in the view; the last move the
// view heard counts only when the pointer cannot be read there.
TEST(OutsideDrags, ADropGoesWhereThePointerIsInTheView) {
  const DropPoint heard{14, 475};
  const std::tuple<const char*, std::optional<DropPoint>, DropPoint> cases[] = {
      {"the pointer on the view", DropPoint{57, 460}, {57, 460}},
      {"its first pixel", DropPoint{0, 0}, {0, 0}},
      {"its last pixel", DropPoint{399, 699}, {399, 699}},
      {"past its right edge", DropPoint{400, 300}, heard},
      {"past its bottom", DropPoint{20, 700}, heard},
      {"left of it", DropPoint{-1, 300}, heard},
      {"above it", DropPoint{20, -3}, heard},
      {"not read", std::nullopt, heard},
  };
  for (const auto& [what, pointer, expected] : cases) {
    DropPoint at = drop_point(pointer, heard, 400, 700);
    EXPECT_EQ(std::make_pair(at.x, at.y), std::make_pair(expected.x, expected.y)) << what;
  }
}

class DeliveryTest : public ::testing::Test {
 public:
  headless::HeadlessApp app{Builder(), headless::test_context()};
  headless::HeadlessBackend& backend = app.backend();
  std::shared_ptr<headless::HeadlessWindow> main = backend.window("main");

  // The bridge call and its JSON argument of the `index`th script.
  std::pair<std::string, Json> call(std::size_t index) const {
    const std::string script = main->scripts().at(index);
    const std::string bridge = "window.__OMBRELUTE_IPC__?window.__OMBRELUTE_IPC__.";
    EXPECT_EQ(script.rfind(bridge, 0), 0u) << script;
    auto open = script.find('(', bridge.size());
    std::string name = script.substr(bridge.size(), open - bridge.size());
    std::string arguments = script.substr(open + 1, script.rfind("):") - open - 1);
    if (arguments.front() != '{') return {name + "(" + arguments + ")", Json()};
    auto end = arguments.rfind("},");
    return {name + "(" + arguments.substr(end + 2) + ")", Json::parse(arguments.substr(0, end + 1))};
  }
};

// A busy page answers a move late: meanwhile the moves after it do not queue up, the latest one
// waits alone and goes when the page has answered; a leave or a drop makes a waiting move stale.
TEST_F(DeliveryTest, ABusyPageGetsOneMoveAtATimeAndOnlyTheLatestWaits) {
  main->hold_answers(true);
  for (int x = 1; x <= 5; ++x) backend.drag_over("main", text_drag(7), DropPoint{x, 10});
  backend.drain();
  ASSERT_EQ(main->scripts().size(), 1u);
  auto [first, drag] = call(0);
  EXPECT_EQ(first, "dragOver(1,10)");
  EXPECT_EQ(drag, (Json{{"id", 7}, {"types", Json::array({"text/plain", "text/uri-list", "text/html"})}}));
  EXPECT_EQ(main->answer_held(), 1u);
  backend.drain();
  ASSERT_EQ(main->scripts().size(), 2u);
  EXPECT_EQ(call(1).first, "dragOver(5,10)");
  // Before its data only the kinds travel: no text reaches the page during the drag.
  EXPECT_EQ(main->scripts()[1].find("example.org"), std::string::npos);

  backend.drag_over("main", text_drag(7), DropPoint{6, 10});
  backend.drag_leave("main", 7);
  backend.drain();
  EXPECT_EQ(main->answer_held(), 1u);
  backend.drain();
  ASSERT_EQ(main->scripts().size(), 3u);
  EXPECT_EQ(call(2).first, "dragLeave(7)");

  backend.drag_over("main", text_drag(8), DropPoint{1, 1});
  backend.drag_over("main", text_drag(8), DropPoint{2, 2});
  auto dropped = backend.drop("main", text_drag(8), DropPoint{3, 3});
  backend.drain();
  main->hold_answers(false);
  EXPECT_EQ(main->answer_held(), 2u);
  backend.drain();
  ASSERT_EQ(main->scripts().size(), 5u);
  EXPECT_EQ(call(3).first, "dragOver(1,1)");
  EXPECT_EQ(call(4).first, "drop(3,3)");
  EXPECT_FALSE(dropped.get());
}

// The drop carries its data; the source hears the page's answer; a drag of files carries tokens
// and never the paths or the list that names them.
TEST_F(DeliveryTest, ADropCarriesItsDataAndTheSourceHearsThePagesAnswer) {
  main->answer_evals_with(true);
  auto taken = backend.drop("main", text_drag(1), DropPoint{40, 60});
  backend.drain();
  EXPECT_TRUE(taken.get());
  auto [text_call, text] = call(0);
  EXPECT_EQ(text_call, "drop(40,60)");
  EXPECT_EQ(text["data"], (Json{{"text/plain", "https://example.org/a"},
                                {"text/uri-list", "https://example.org/a\r\n"},
                                {"text/html", "<a href=\"https://example.org/a\">a</a>"}}));
  EXPECT_FALSE(text.contains("files"));

  main->answer_evals_with(false);
  OutsideDrag files = text_drag(2);
  files.uri_list = "file:///etc/hostname\r\n";
  files.paths = {{"/etc/hostname", "text/plain"}};
  auto untaken = backend.drop("main", files, DropPoint{1, 2});
  backend.drain();
  EXPECT_FALSE(untaken.get());
  auto [files_call, described] = call(1);
  EXPECT_EQ(described["types"], Json::array({"Files"}));
  EXPECT_EQ(described["data"], Json::object());
  ASSERT_EQ(described["files"]["files"].size(), 1u);
  EXPECT_EQ(described["files"]["files"][0]["name"], "hostname");
  EXPECT_EQ(main->scripts()[1].find("/etc/hostname"), std::string::npos);
  EXPECT_EQ(main->scripts()[1].find("example.org"), std::string::npos);

  // A window that has gone refuses the drop without a page to ask.
  auto gone = backend.drop("elsewhere", text_drag(3));
  backend.drain();
  EXPECT_FALSE(gone.get());
}

}  // namespace
}  // namespace shell
