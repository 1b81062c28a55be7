// The drop journal in the program: its commands through the dispatcher, the change event that
// both windows receive after every successful change (and never after a snapshot or a failure),
// and the pruning that a trays snapshot write triggers, over the real set-up and file system.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "app/test_app.h"
#include "app/dispatcher.h"
#include "app/setup.h"

namespace app {
namespace {

using namespace std::chrono_literals;
using shell::Answer;
using shell::Json;

// A guard against a hang, not a speed check: generous, so a loaded machine does not fail it.
Answer wait(std::future<Answer> future) {
  EXPECT_EQ(future.wait_for(30s), std::future_status::ready);
  return future.get();
}

class DropJournalCommandsTest : public ::testing::Test {
 protected:
  DropJournalCommandsTest() : env_("XDG_DATA_HOME", data_home_.path().c_str()) {
    auto flag = std::make_shared<std::atomic<bool>>(false);
    shell::Builder builder;
    builder.invoke_handler(dispatch_command).drop_hold(drops_held_by).setup([flag](const shell::AppHandle& app) {
      return setup_app_with(app, flag, testing::quiet_hooks());
    });
    app_ = std::make_unique<shell::headless::HeadlessApp>(std::move(builder), shell::headless::test_context());
    backend().drain();
    EXPECT_EQ(wait(backend().invoke("main", "plugin:webview|create_webview_window",
                                    Json{{"options", {{"label", "integrated-board"}}}}))
                  .kind,
              Answer::Kind::json);
  }

  shell::headless::HeadlessBackend& backend() { return app_->backend(); }
  std::filesystem::path journal_file() const {
    return std::filesystem::path(data_home_.path()) / "com.ombrelute.app" / "tray-assets" / "drop-journal.json";
  }

  Answer call(const char* command, Json args = Json::object()) { return wait(backend().invoke("main", command, std::move(args))); }

  // The payloads of "drop-journal-changed" that `label` received since the last look.
  std::vector<Json> changes(const char* label) {
    std::vector<Json> payloads;
    auto events = backend().window(label)->events();
    std::size_t& seen = seen_[label];
    for (std::size_t i = seen; i < events.size(); ++i)
      if (events[i].first == "drop-journal-changed") payloads.push_back(events[i].second);
    seen = events.size();
    return payloads;
  }

  void expect_change_in_both(const Json& ids) {
    EXPECT_EQ(changes("main"), std::vector<Json>{ids});
    EXPECT_EQ(changes("integrated-board"), std::vector<Json>{ids});
  }

  static Json entry(const char* item, const char* tray = "t1") {
    return Json{{"itemId", item}, {"trayId", tray}, {"batchId", "b1"}, {"item", {{"type", "file"}, {"id", item}}},
                {"trayMeta", {{"dateKey", "2026-12-13"}, {"createdAt", 1}}}, {"createdAt", 2}};
  }

  testing::TempFolder data_home_;
  testing::ScopedEnv env_;
  std::unique_ptr<shell::headless::HeadlessApp> app_;
  std::map<std::string, std::size_t> seen_;
};

TEST_F(DropJournalCommandsTest, ChangesAnswerAndAnnounceTheJournalToBothWindows) {
  EXPECT_EQ(call("drop_journal_snapshot").json, Json::parse(R"({"entries":[],"batches":[],"unreadable":false})"));
  EXPECT_TRUE(changes("main").empty());

  Json batch{{"batchId", "b1"}, {"trayId", "t1"}, {"planned", 2}, {"done", 0}, {"startedAt", 1}};
  EXPECT_EQ(call("drop_journal_batch_begin", {{"batch", batch}}).json, nullptr);
  expect_change_in_both(Json::array());
  EXPECT_TRUE(std::filesystem::exists(journal_file()));

  EXPECT_EQ(call("drop_journal_entry_add", {{"entry", entry("i1")}}).json, nullptr);
  expect_change_in_both(Json{"i1"});
  EXPECT_EQ(call("drop_journal_entry_add", {{"entry", entry("i2", "t2")}}).json, nullptr);
  expect_change_in_both(Json{"i1", "i2"});

  EXPECT_EQ(call("drop_journal_batch_end", {{"batchId", "b1"}}).json, nullptr);
  expect_change_in_both(Json{"i1", "i2"});
  // Nothing matched: still announced.
  EXPECT_EQ(call("drop_journal_cancel", {{"itemIds", Json::array()}, {"trayIds", {"t9"}}}).json, 0);
  expect_change_in_both(Json{"i1", "i2"});
  EXPECT_EQ(call("drop_journal_cancel", {{"itemIds", Json::array()}, {"trayIds", {"t2"}}}).json, 1);
  expect_change_in_both(Json{"i1"});

  Json snapshot = call("drop_journal_snapshot").json;
  EXPECT_EQ(snapshot["entries"][0]["item"].dump(), R"({"id":"i1","type":"file"})");
  EXPECT_TRUE(changes("main").empty());

  EXPECT_EQ(call("drop_journal_cancel_all").json, 1);
  expect_change_in_both(Json::array());
}

// The pages read this run's id and find it on every batch and entry added without one.
TEST_F(DropJournalCommandsTest, RecordsCarryTheRunThatThePagesRead) {
  Json run = call("program_run_id").json;
  ASSERT_TRUE(run.is_string());
  EXPECT_GE(run.get<std::string>().size(), 8u);
  Json batch{{"batchId", "b1"}, {"trayId", "t1"}, {"planned", 2}, {"startedAt", 1}};
  ASSERT_EQ(call("drop_journal_batch_begin", {{"batch", batch}}).json, nullptr);
  ASSERT_EQ(call("drop_journal_entry_add", {{"entry", entry("i1")}}).json, nullptr);
  Json snapshot = call("drop_journal_snapshot").json;
  EXPECT_EQ(snapshot["batches"][0]["runId"], run);
  EXPECT_EQ(snapshot["entries"][0]["runId"], run);
}

TEST_F(DropJournalCommandsTest, BadRecordsAreRefusedWithTheArgumentTextAndAnnounceNothing) {
  struct Case {
    const char* command;
    Json args;
    const char* error;
  };
  const Case cases[] = {
      {"drop_journal_batch_begin", Json{{"batch", {{"batchId", "b"}, {"trayId", "t"}, {"planned", -1}, {"startedAt", 1}}}},
       "invalid args `batch` for command `drop_journal_batch_begin`: invalid value: integer `-1`, expected u32"},
      {"drop_journal_entry_add", Json{{"entry", {{"itemId", "i"}, {"trayId", "t"}, {"batchId", "b"}, {"createdAt", 1}}}},
       "invalid args `entry` for command `drop_journal_entry_add`: missing field `item`"},
      {"drop_journal_batch_end", Json::object(), "command drop_journal_batch_end missing required key batchId"},
      {"drop_journal_cancel", Json{{"itemIds", Json::array()}},
       "command drop_journal_cancel missing required key trayIds"},
  };
  for (const auto& c : cases) EXPECT_EQ(call(c.command, c.args).error, c.error) << c.command;
  EXPECT_TRUE(changes("main").empty());
  EXPECT_FALSE(std::filesystem::exists(journal_file()));
}

TEST_F(DropJournalCommandsTest, AFailedSaveAnswersItsErrorAndAnnouncesNothing) {
  // A folder where the journal's folder belongs: nothing can be written inside it.
  std::filesystem::create_directories(journal_file().parent_path().parent_path());
  std::ofstream(journal_file().parent_path()) << "not a folder";
  EXPECT_EQ(call("drop_journal_entry_add", {{"entry", entry("i1")}}).error, "write:NotADirectory");
  EXPECT_TRUE(changes("main").empty());
  EXPECT_EQ(call("drop_journal_snapshot").json["entries"], Json::array());
}

TEST_F(DropJournalCommandsTest, ATraysSnapshotPrunesSavedEntriesButAStaleOneDoesNot) {
  for (const char* item : {"item-1", "item-2"}) ASSERT_EQ(call("drop_journal_entry_add", {{"entry", entry(item)}}).json, nullptr);
  changes("main");
  changes("integrated-board");

  std::string trays = R"({"trays":[{"id":"t1","items":[{"id":"item-1"}]}]})";
  EXPECT_EQ(call("data_backup_write", {{"domain", "trays"}, {"rev", 5}, {"data", trays}}).json["reason"], "ok");
  EXPECT_EQ(call("drop_journal_snapshot").json["entries"].size(), 1u);
  expect_change_in_both(Json{"item-2"});

  std::string both = R"({"trays":[{"id":"t1","items":[{"id":"item-1"},{"id":"item-2"}]}]})";
  EXPECT_EQ(call("data_backup_write", {{"domain", "trays"}, {"rev", 4}, {"data", both}}).json["reason"], "stale");
  EXPECT_EQ(call("drop_journal_snapshot").json["entries"].size(), 1u);
  EXPECT_TRUE(changes("main").empty());

  // The same text again answers "same", and still prunes what it holds.
  ASSERT_EQ(call("drop_journal_entry_add", {{"entry", entry("item-1")}}).json, nullptr);
  changes("main");
  changes("integrated-board");
  EXPECT_EQ(call("data_backup_write", {{"domain", "trays"}, {"rev", 5}, {"data", trays}}).json["reason"], "same");
  expect_change_in_both(Json{"item-2"});
  // Other domains never prune.
  EXPECT_EQ(call("data_backup_write", {{"domain", "todos"}, {"rev", 1}, {"data", both}}).json["reason"], "ok");
  EXPECT_EQ(call("drop_journal_snapshot").json["entries"].size(), 1u);
}

// A file stored for a drop is listed in the drop's batch until its entry names it; the batch's
// end removes the listed files it is given (a start after a drop that was cut short gives those no
// tray holds) and never a file the batch does not list, nor one a live page's batch lists.
TEST_F(DropJournalCommandsTest, FilesStoredForADropAreListedInItsBatchAndRemovedOnlyFromIt) {
  std::filesystem::path dropped = std::filesystem::path(data_home_.path()) / "dropped";
  std::filesystem::create_directories(dropped);
  std::vector<shell::DroppedPath> paths;
  for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt"}) {
    std::ofstream(dropped / name) << "content of " << name;
    paths.push_back({(dropped / name).string(), "text/plain"});
  }
  auto tokens = app::testing::drop_file_tokens(backend(), "main", paths);
  ASSERT_EQ(tokens.size(), 4u);
  auto store = [&](std::size_t n, const char* batch_id) {
    Answer stored = call("tray_asset_store_dropped", {{"token", tokens[n]}, {"mime", ""}, {"ext", "txt"}, {"batchId", batch_id}});
    EXPECT_EQ(stored.error, "");
    return stored.json["name"].get<std::string>();
  };
  auto stored_file = [&](const std::string& name) {
    return std::filesystem::path(data_home_.path()) / "com.ombrelute.app" / "tray-assets" / name.substr(0, 2) / name;
  };

  // As an earlier run left it.
  Json batch{{"batchId", "b1"}, {"trayId", "t1"}, {"planned", 2}, {"done", 0}, {"startedAt", 1}, {"runId", "r-earlier"}};
  ASSERT_EQ(call("drop_journal_batch_begin", {{"batch", batch}}).json, nullptr);
  std::string a = store(0, "b1");
  std::string b = store(1, "b1");
  std::string c = store(2, "no-such-batch");  // stored, listed nowhere
  EXPECT_EQ(call("drop_journal_snapshot").json["batches"][0]["stored"], (Json{a, b}));

  ASSERT_EQ(call("drop_journal_entry_add", {{"entry", entry("i1")}, {"storedName", a}}).json, nullptr);
  EXPECT_EQ(call("drop_journal_snapshot").json["batches"][0]["stored"], Json{b});

  ASSERT_EQ(call("drop_journal_batch_end", {{"batchId", "b1"}, {"discard", {a, b, c}}}).json, nullptr);
  EXPECT_FALSE(std::filesystem::exists(stored_file(b)));
  EXPECT_TRUE(std::filesystem::exists(stored_file(a)));  // its entry holds it
  EXPECT_TRUE(std::filesystem::exists(stored_file(c)));  // the batch never listed it
  EXPECT_EQ(call("drop_journal_snapshot").json["batches"], Json::array());

  // The board's drop of this run may be storing its files right now: none of them goes.
  Json live{{"batchId", "b2"}, {"trayId", "t1"}, {"planned", 2}, {"startedAt", 1}};
  ASSERT_EQ(wait(backend().invoke("integrated-board", "drop_journal_batch_begin", {{"batch", live}})).json, nullptr);
  std::string d = store(3, "b2");
  ASSERT_EQ(call("drop_journal_batch_end", {{"batchId", "b2"}, {"discard", {d}}}).json, nullptr);
  EXPECT_TRUE(std::filesystem::exists(stored_file(d)));
}

// Stored files are named by their content. A live drop storing a file whose content a gone drop
// stored ahead lists it in its own batch, so the gone drop's settle keeps it.
TEST_F(DropJournalCommandsTest, ASettleKeepsAFileALiveDropStoresAgain) {
  std::filesystem::path dropped = std::filesystem::path(data_home_.path()) / "dropped";
  std::filesystem::create_directories(dropped);
  std::vector<shell::DroppedPath> paths;
  for (const char* name : {"photo.jpg", "photo-copy.jpg"}) {
    std::ofstream(dropped / name) << "the same bytes";
    paths.push_back({(dropped / name).string(), "image/jpeg"});
  }
  auto gone = app::testing::drop_file_tokens(backend(), "main", {paths[0]});
  auto live = app::testing::drop_file_tokens(backend(), "integrated-board", {paths[1]});
  ASSERT_EQ(gone.size() + live.size(), 2u);

  Json earlier{{"batchId", "b1"}, {"trayId", "t1"}, {"planned", 1}, {"startedAt", 1}, {"runId", "r-earlier"}};
  ASSERT_EQ(call("drop_journal_batch_begin", {{"batch", earlier}}).json, nullptr);
  Answer first = call("tray_asset_store_dropped", {{"token", gone[0]}, {"mime", ""}, {"ext", "jpg"}, {"batchId", "b1"}});
  ASSERT_EQ(first.error, "");

  Json running{{"batchId", "b2"}, {"trayId", "t2"}, {"planned", 1}, {"startedAt", 2}};
  ASSERT_EQ(wait(backend().invoke("integrated-board", "drop_journal_batch_begin", {{"batch", running}})).json, nullptr);
  Answer again = wait(backend().invoke("integrated-board", "tray_asset_store_dropped",
                                       {{"token", live[0]}, {"mime", ""}, {"ext", "jpg"}, {"batchId", "b2"}}));
  ASSERT_EQ(again.error, "");
  std::string name = again.json["name"];
  EXPECT_EQ(name, first.json["name"]);
  EXPECT_EQ(again.json["existed"], true);

  ASSERT_EQ(call("drop_journal_batch_end", {{"batchId", "b1"}, {"discard", {name}}}).json, nullptr);
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(data_home_.path()) / "com.ombrelute.app" / "tray-assets" /
                                      name.substr(0, 2) / name));
}

// The shell stamps each record with the page that sent it, whatever the page says: the board's
// drop is live work until the board's page goes (a reload, a crash), then the next page load
// claims it, once, and may remove the files it stored ahead.
TEST_F(DropJournalCommandsTest, AGonePagesDropIsClaimedByTheNextPageLoadOnce) {
  auto board = [&](const char* command, Json args = Json::object()) {
    return wait(backend().invoke("integrated-board", command, std::move(args)));
  };
  Json batch{{"batchId", "b40"}, {"trayId", "t1"}, {"planned", 40}, {"startedAt", 1}, {"pageId", "main:1"}};
  ASSERT_EQ(board("drop_journal_batch_begin", {{"batch", batch}}).json, nullptr);
  Json added = entry("i1");
  added["batchId"] = "b40";
  ASSERT_EQ(board("drop_journal_entry_add", {{"entry", added}}).json, nullptr);
  // A file the board's drop stored ahead of its entry.
  std::filesystem::path dropped = std::filesystem::path(data_home_.path()) / "ahead.txt";
  std::ofstream(dropped) << "stored ahead";
  auto tokens = app::testing::drop_file_tokens(backend(), "integrated-board", {{dropped.string(), "text/plain"}});
  ASSERT_EQ(tokens.size(), 1u);
  Answer stored = board("tray_asset_store_dropped", {{"token", tokens[0]}, {"mime", ""}, {"ext", "txt"}, {"batchId", "b40"}});
  ASSERT_EQ(stored.error, "");
  Json snapshot = call("drop_journal_snapshot").json;
  std::string page = snapshot["batches"][0]["pageId"];
  EXPECT_TRUE(page.starts_with("integrated-board:")) << page;
  EXPECT_EQ(snapshot["entries"][0]["pageId"], page);

  Json nothing = Json::parse(R"({"entries":[],"batches":[],"unreadable":false})");
  EXPECT_EQ(call("drop_journal_claim").json, nothing);  // the board's page is still there
  backend().reload_page("main");
  EXPECT_EQ(call("drop_journal_claim").json, nothing);

  backend().reload_page("integrated-board");
  EXPECT_EQ(board("drop_journal_entry_add", {{"entry", entry("i2")}}).json, nullptr);  // the new page's own
  Json claimed = call("drop_journal_claim").json;
  ASSERT_EQ(claimed["batches"].size(), 1u);
  EXPECT_EQ(claimed["batches"][0]["done"], 1);
  ASSERT_EQ(claimed["entries"].size(), 1u);
  EXPECT_EQ(claimed["entries"][0]["itemId"], "i1");
  EXPECT_TRUE(claimed["batches"][0]["pageId"].get<std::string>().starts_with("main:"));
  EXPECT_EQ(board("drop_journal_claim").json, nothing);
  EXPECT_EQ(call("drop_journal_claim").json, nothing);
  // The claimer ends the batch with the files it stored ahead that nothing holds.
  std::vector<std::string> listed = claimed["batches"][0]["stored"];
  ASSERT_EQ(listed.size(), 1u);
  ASSERT_EQ(call("drop_journal_batch_end", {{"batchId", "b40"}, {"discard", listed}, {"settle", true}}).json, nullptr);
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(data_home_.path()) / "com.ombrelute.app" / "tray-assets" /
                                       listed[0].substr(0, 2) / listed[0]));
  // The settle's end kept the count of the files never added, and both windows heard of it.
  for (const char* label : {"main", "integrated-board"}) {
    auto events = backend().window(label)->events();
    EXPECT_EQ(std::count_if(events.begin(), events.end(), [](const auto& event) { return event.first == "drop-journal-notices"; }), 1)
        << label;
  }
  Json notices = board("drop_journal_notices").json;
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0]["kind"], "interrupted");
  EXPECT_EQ(notices[0]["count"], 39);
  EXPECT_EQ(call("drop_journal_told", {{"noticeIds", {notices[0]["noticeId"]}}}).json, 1);
  EXPECT_EQ(call("drop_journal_notices").json, Json::array());
  EXPECT_EQ(call("drop_journal_notice_add", {{"kind", "failed"}, {"count", 5000000000}}).json, nullptr);
  EXPECT_EQ(call("drop_journal_notices").json[0]["count"], 4294967295u);
}

// An import never empties the journal under a running drop, and no other page's drop can begin
// while it changes data: every drop that lands meanwhile, on either window, tells its page so.
TEST_F(DropJournalCommandsTest, AnImportWaitsForNoDropAndHoldsNewDropsOff) {
  auto board = [&](const char* command, Json args = Json::object()) {
    return wait(backend().invoke("integrated-board", command, std::move(args)));
  };
  const std::filesystem::path dropped = std::filesystem::path(data_home_.path()) / "a.txt";
  std::ofstream(dropped) << "a";
  auto held = [&](const char* label) {
    Json described = app::testing::dropped_on_page(backend(), label, {{dropped.string(), "text/plain"}});
    EXPECT_TRUE(described.is_object()) << label;
    return described.is_object() && described.contains("held") ? described["held"] : Json(nullptr);
  };
  Json batch{{"batchId", "b1"}, {"trayId", "t1"}, {"planned", 40}, {"startedAt", 1}};
  ASSERT_EQ(call("drop_journal_batch_begin", {{"batch", batch}}).json, nullptr);
  EXPECT_EQ(board("drop_journal_cancel_all").error, "drops running");
  EXPECT_EQ(call("drop_journal_snapshot").json["batches"].size(), 1u);
  ASSERT_EQ(call("drop_journal_batch_end", {{"batchId", "b1"}}).json, nullptr);
  EXPECT_EQ(held("main"), nullptr);

  EXPECT_EQ(board("drop_journal_cancel_all").json, 0);
  for (const char* label : {"main", "integrated-board"}) EXPECT_EQ(held(label), "import") << label;
  batch["batchId"] = "b2";
  EXPECT_EQ(call("drop_journal_batch_begin", {{"batch", batch}}).error, "import running");
  ASSERT_EQ(board("drop_journal_release").json, nullptr);
  for (const char* label : {"main", "integrated-board"}) EXPECT_EQ(held(label), nullptr) << label;
  EXPECT_EQ(call("drop_journal_batch_begin", {{"batch", batch}}).json, nullptr);
}

}  // namespace
}  // namespace app
