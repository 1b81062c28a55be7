// Work a page keeps in the pages' own storage (an import's marker), through the program's commands:
// a page load leaves the work of a page still there, and exactly one page load settles the work of
// a page that has gone.
#include <chrono>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "app/page_work.h"
#include "app/test_app.h"
#include "shell/context.h"
#include "shell/json.h"
#include "shell/page_life.h"

namespace app {
namespace {

using namespace std::chrono_literals;
using shell::Answer;
using shell::Json;

constexpr const char* kBoard = "integrated-board";

class PageWorkCommandsTest : public ::testing::Test {
 protected:
  PageWorkCommandsTest() : app_(testing::start_test_app()) {
    EXPECT_EQ(call("main", "plugin:webview|create_webview_window", Json{{"options", {{"label", kBoard}}}}).kind,
              Answer::Kind::json);
  }

  Answer call(const char* label, const char* command, Json args = Json::object()) {
    auto answer = app_->backend().invoke(label, command, std::move(args));
    // A guard against a hang, not a speed check.
    EXPECT_EQ(answer.wait_for(30s), std::future_status::ready);
    return answer.get();
  }

  Json stamp_of(const char* label) {
    Answer stamp = call(label, "page_stamp");
    EXPECT_EQ(stamp.error, "");
    return stamp.json;
  }

  // What `label`'s page is told of the work of `stamp`; an error as its text.
  std::string claim(const char* label, const Json& stamp) {
    Answer answer = call(label, "page_work_claim", stamp);
    return answer.error.empty() ? answer.json.get<std::string>() : "error: " + answer.error;
  }

  std::unique_ptr<testing::TestApp> app_;
};

TEST_F(PageWorkCommandsTest, TheStampNamesThisRunAndTheAskingPage) {
  Json run = call("main", "program_run_id").json;
  Json board = stamp_of(kBoard);
  EXPECT_EQ(board["runId"], run);
  EXPECT_TRUE(board["pageId"].get<std::string>().starts_with("integrated-board:")) << board;
  EXPECT_EQ(stamp_of(kBoard), board);  // the same page, the same stamp
  EXPECT_NE(stamp_of("main")["pageId"], board["pageId"]);
  app_->backend().reload_page(kBoard);
  EXPECT_NE(stamp_of(kBoard)["pageId"], board["pageId"]);
}

// The board's import marks itself; the panel's page loads again while the board's runs on.
TEST_F(PageWorkCommandsTest, APagesWorkIsLiveWhileItIsThereAndSettledOnceAfterItHasGone) {
  const Json board = stamp_of(kBoard);
  struct Step {
    const char* reload;  // a page that goes (and comes back) before the ask, or none
    const char* asker;
    const char* answer;
  };
  const Step steps[] = {
      {nullptr, "main", "live"},    // the import may still be writing
      {"main", "main", "live"},     // a page of the other window loading again leaves it too
      {nullptr, kBoard, "live"},    // the writer finds its own work
      {kBoard, "main", "settle"},   // the writer has gone: the next page load settles it
      {nullptr, kBoard, "settling"},  // a page loading at once leaves it to that one
      {nullptr, "main", "settle"},  // the settler asked again
      {"main", kBoard, "settle"},   // the settler went before it had settled: dead work again
      {nullptr, "main", "settling"},
  };
  for (const Step& step : steps) {
    if (step.reload) app_->backend().reload_page(step.reload);
    EXPECT_EQ(claim(step.asker, board), step.answer) << (step.reload ? step.reload : "-") << " then " << step.asker;
  }
}

// Whatever window a page can make, the page in it gets a stamp that names it: its work is left
// alone while it is there. A label whose page id would pass the stamp's bound is refused.
TEST_F(PageWorkCommandsTest, EveryWindowAPageCanMakeHasAStampThatNamesItsPage) {
  const std::size_t lengths[] = {shell::kMaxWindowLabelBytes, shell::kMaxWindowLabelBytes + 1, 200};
  for (std::size_t length : lengths) {
    const std::string label(length, 'w');
    Answer made = call("main", "plugin:webview|create_webview_window", Json{{"options", {{"label", label}}}});
    if (!made.error.empty()) {
      EXPECT_GT(length, shell::kMaxWindowLabelBytes) << made.error;
      continue;
    }
    Answer stamp = call(label.c_str(), "page_stamp");
    ASSERT_EQ(stamp.error, "") << length;
    EXPECT_EQ(claim("main", stamp.json), "live") << length;
  }
}

// A stamp is handed out only where `claim` reads it back as naming its page: otherwise the page's
// own work would go to the first other page that asks, while it still writes.
TEST(PageWork, AStampThatWouldNameNoPageIsRefused) {
  auto page = std::make_shared<shell::PageLife>();
  auto other = std::make_shared<shell::PageLife>();
  // The label that makes the page's id exactly as long as the bound.
  const std::size_t fitting = PageWork::kMaxIdBytes - 1 - std::to_string(page->serial()).size();
  struct Case {
    std::string run_id;
    std::string label;
    bool stamped;
  };
  const Case cases[] = {
      {std::string(PageWork::kMaxIdBytes, 'r'), "main", true},
      {std::string(PageWork::kMaxIdBytes + 1, 'r'), "main", false},
      {"", "main", false},
      {"r1", std::string(fitting, 'l'), true},
      {"r1", std::string(fitting + 1, 'l'), false},
  };
  for (const Case& c : cases) {
    PageWork work(c.run_id);
    auto stamp = work.stamp(drop_journal::sender_of(c.label, page));
    EXPECT_EQ(stamp.ok(), c.stamped) << "run id " << c.run_id.size() << ", label " << c.label.size();
    if (!stamp.ok()) continue;
    auto claimed = work.claim(stamp.value(), drop_journal::sender_of("other", other));
    ASSERT_TRUE(claimed.ok()) << claimed.error();
    EXPECT_EQ(claimed.value(), kWorkLive) << "run id " << c.run_id.size() << ", label " << c.label.size();
  }
}

// An earlier run's work, and work whose stamp names no page (a marker of an older version, without
// ids, or one whose ids are empty or past the cap), have no page left: the first page load to ask
// settles them, once. All work that names no page is one claim.
TEST_F(PageWorkCommandsTest, WorkOfNoPageOfThisRunGoesToTheFirstAsker) {
  const Json run = call("main", "program_run_id").json;
  const std::string longest(128, 'i');
  struct Case {
    Json stamp;
    const char* board;  // the board's page load asks first
    const char* main;   // then the panel's
  };
  const Case cases[] = {
      {Json{{"runId", "r0123456789abcdef"}, {"pageId", "integrated-board:3"}}, "settle", "settling"},
      {Json{{"runId", run}, {"pageId", "integrated-board:999999"}}, "settle", "settling"},  // never stamped
      {Json{{"runId", longest}, {"pageId", longest}}, "settle", "settling"},              // at the cap
      {Json{{"runId", ""}, {"pageId", ""}}, "settle", "settling"},
      // The same claim as the empty stamp, which the board holds.
      {Json{{"runId", run}, {"pageId", ""}}, "settle", "settling"},
      {Json{{"runId", ""}, {"pageId", "main:1"}}, "settle", "settling"},
      {Json{{"runId", run}, {"pageId", longest + "i"}}, "settle", "settling"},
      {Json{{"runId", std::string(200, 'r')}, {"pageId", "integrated-board:3"}}, "settle", "settling"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(claim(kBoard, c.stamp), c.board) << c.stamp;
    EXPECT_EQ(claim("main", c.stamp), c.main) << c.stamp;
  }
  // Once the board's page has gone, the panel's page load settles what names no page.
  app_->backend().reload_page(kBoard);
  EXPECT_EQ(claim("main", Json{{"runId", run}, {"pageId", std::string(200, 'p')}}), "settle");
}

// All work that names no page is one claim: while the panel's page holds the work of one such
// stamp, the board's page is told another's is being settled, and it is the board's once the
// panel's page has gone.
TEST_F(PageWorkCommandsTest, AllWorkThatNamesNoPageIsOneClaim) {
  const Json run = call("main", "program_run_id").json;
  const Json empty_page{{"runId", run}, {"pageId", ""}};
  const Json long_page{{"runId", run}, {"pageId", std::string(200, 'p')}};
  EXPECT_EQ(claim("main", empty_page), "settle");
  EXPECT_EQ(claim(kBoard, long_page), "settling");
  app_->backend().reload_page("main");
  EXPECT_EQ(claim(kBoard, long_page), "settle");
}

// Only a stamp the command cannot read is refused; the page then leaves the work for a later load.
TEST_F(PageWorkCommandsTest, AStampThatDoesNotReadIsRefused) {
  struct Case {
    Json args;
    const char* answer;
  };
  const Case cases[] = {
      {Json{{"runId", "r1"}}, "error: command page_work_claim missing required key pageId"},
      {Json{{"runId", 1}, {"pageId", "main:1"}}, "error: invalid args `runId` for command `page_work_claim`: invalid type: integer `1`, expected a string"},
  };
  for (const Case& c : cases) EXPECT_EQ(claim("main", c.args), c.answer) << c.args;
}

// A page still there may ask about many different stamps: the claims pages still there hold are
// bounded. A page that has gone holds none.
TEST_F(PageWorkCommandsTest, ThePagesStillThereHoldABoundedNumberOfClaims) {
  for (int i = 0; i < 64; ++i) ASSERT_EQ(claim("main", Json{{"runId", "r0"}, {"pageId", "p" + std::to_string(i)}}), "settle");
  EXPECT_EQ(claim("main", Json{{"runId", "r0"}, {"pageId", "p64"}}), "error: too many claims");
  // Once their holder has gone, they are dead work again and hold no room.
  app_->backend().reload_page("main");
  EXPECT_EQ(claim("main", Json{{"runId", "r0"}, {"pageId", "p64"}}), "settle");
}

}  // namespace
}  // namespace app
