// The dispatcher: exact name matching, the three argument-fault texts for every argument type,
// inline versus task commands, and the commands it carries out itself.
#include "app/dispatcher.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/app_state.h"
#include "app/test_app.h"
#include "data_backup/data_backup.h"
#include "backup_archive/archive_test_support.h"
#include "backup_archive/backup_jobs.h"
#include "tray_assets/tray_assets_state.h"
#include "shell/headless/headless_app.h"
#include "tray_assets/tray_assets_state.h"

namespace app {
namespace {

using namespace std::chrono_literals;
using shell::Answer;
using shell::Json;
using shell::headless::HeadlessApp;

// A guard against a hang, not a speed check: generous, so a loaded machine does not fail it.
Answer wait(std::future<Answer> future) {
  EXPECT_EQ(future.wait_for(30s), std::future_status::ready);
  return future.get();
}

// A program with only the dispatcher, and the flags the commands read.
HeadlessApp dispatcher_app() {
  shell::Builder builder;
  builder.invoke_handler(dispatch_command).setup([](const shell::AppHandle& app) {
    app.manage(std::make_shared<SuppressFocusRestore>(SuppressFocusRestore{std::make_shared<std::atomic<bool>>(false)}));
    app.manage(std::make_shared<WebviewReady>());
    return base::Result<void>();
  });
  return HeadlessApp(std::move(builder), shell::headless::test_context());
}

TEST(CommandNames, AreMatchedExactly) {
  struct Case {
    std::string name;
    bool matched;
  };
  const Case cases[] = {
      {"perf_log", true},                                      // 8 bytes, the shortest
      {"open_notifications_from_integrated_board", true},      // 40 bytes, the longest
      {"Perf_log", false},                                     // a capital letter
      {"perf_log ", false},                                    // a trailing blank
      {"open_notifications_from_integrated_boardx", false},    // 41 bytes
      {"hide_main_windoW", false},                             // one byte off at a matched length
      {"", false},
      {"perf_lo", false},
      {"data_backup_write", true},
      {"backup_import_local_thumb", true},
  };
  for (const auto& c : cases) EXPECT_EQ(command_mode(c.name).has_value(), c.matched) << "'" << c.name << "'";
  EXPECT_EQ(command_mode("quit_application"), CommandMode::inline_on_main);
  EXPECT_EQ(command_mode("perf_log"), CommandMode::task);
}

TEST(CommandNames, UnknownNamesAreRejectedByTheShell) {
  auto app = dispatcher_app();
  EXPECT_EQ(wait(app.backend().invoke("main", "perf_log ")).error, "Command perf_log  not found");
  EXPECT_EQ(wait(app.backend().invoke("main", "Perf_log")).error, "Command Perf_log not found");
}

TEST(CommandArguments, FaultsAnswerTheirExactTexts) {
  auto app = dispatcher_app();
  auto& backend = app.backend();
  struct Case {
    const char* command;
    Json args;
    const char* error;
  };
  const Case cases[] = {
      // string
      {"data_backup_read", Json::object(), "command data_backup_read missing required key domain"},
      {"data_backup_read", Json{{"domain", 5}},
       "invalid args `domain` for command `data_backup_read`: invalid type: integer `5`, expected a string"},
      {"data_backup_read", Json{{"domain", nullptr}},
       "invalid args `domain` for command `data_backup_read`: invalid type: null, expected a string"},
      // boolean
      {"set_integrated_board_always_on_top", Json{{"enabled", "true"}},
       "invalid args `enabled` for command `set_integrated_board_always_on_top`: invalid type: string \"true\", "
       "expected a boolean"},
      // unsigned 64-bit
      {"data_backup_write", Json{{"domain", "todos"}, {"rev", -1}, {"data", ""}},
       "invalid args `rev` for command `data_backup_write`: invalid value: integer `-1`, expected u64"},
      {"data_backup_write", Json{{"domain", "todos"}, {"rev", 1.5}, {"data", ""}},
       "invalid args `rev` for command `data_backup_write`: invalid type: floating point `1.5`, expected u64"},
      // optional
      {"tray_test_fault", Json{{"kind", "x"}, {"value", -1}},
       "invalid args `value` for command `tray_test_fault`: invalid value: integer `-1`, expected u64"},
      {"data_backup_preserve", Json{{"domain", "todos"}, {"reason", "r"}, {"raw", 1}},
       "invalid args `raw` for command `data_backup_preserve`: invalid type: integer `1`, expected a string"},
      // list
      {"drop_journal_cancel", Json{{"itemIds", "a"}, {"trayIds", Json::array()}},
       "invalid args `itemIds` for command `drop_journal_cancel`: invalid type: string \"a\", expected a sequence"},
      {"perf_log", Json{{"lines", Json::array({1})}, {"visible", true}},
       "invalid args `lines` for command `perf_log`: invalid type: integer `1`, expected a string"},
      // record
      {"drop_journal_batch_begin", Json{{"batch", "b"}},
       "invalid args `batch` for command `drop_journal_batch_begin`: invalid type: string \"b\", expected struct "
       "BatchRec"},
      {"tray_test_fault", Json::object(), "command tray_test_fault missing required key kind"},
  };
  for (const auto& c : cases) {
    Answer answer = wait(backend.invoke("main", c.command, c.args));
    EXPECT_EQ(answer.kind, Answer::Kind::error) << c.command;
    EXPECT_EQ(answer.error, c.error) << c.command;
  }

  // A raw body under a command that takes JSON answers the bytes text for its first key.
  Answer raw = wait(backend.invoke_raw("main", "data_backup_write", {1, 2, 3}, {{"x-job", "1"}}));
  EXPECT_EQ(raw.error,
            "command data_backup_write expected a value for key domain but the IPC call used a bytes payload");
}

TEST(InlineCommands, AnswerAsTheyShould) {
  auto app = dispatcher_app();
  auto& backend = app.backend();

  EXPECT_EQ(wait(backend.invoke("main", "open_main_devtools")).error, "devtools is only available in debug builds");
  EXPECT_EQ(wait(backend.invoke("main", "tray_test_fault", Json{{"kind", "x"}})).error, "unavailable");
  EXPECT_EQ(wait(backend.invoke("main", "tray_test_fault", Json{{"kind", "x"}, {"value", nullptr}})).error,
            "unavailable");

  // Without a board window the always-on-top command names the missing window.
  EXPECT_EQ(wait(backend.invoke("main", "set_integrated_board_always_on_top", Json{{"enabled", true}})).error,
            "webview `integrated-board` not found");

  // The notices command evaluates its event only when the main window exists.
  auto notices = wait(backend.invoke("main", "open_notifications_from_integrated_board"));
  EXPECT_EQ(notices.json, nullptr);
  EXPECT_THAT(backend.window("main")->scripts(),
              ::testing::Contains("window.dispatchEvent(new CustomEvent('ombrelute-tray-open-notifications'));"));

  // With a board window: enabling keeps the panel above it; disabling leaves the panel alone.
  ASSERT_EQ(wait(backend.invoke("main", "plugin:webview|create_webview_window",
                                Json{{"options", {{"label", "integrated-board"}}}}))
                .kind,
            Answer::Kind::json);
  auto main = backend.window("main");
  auto board = backend.window("integrated-board");
  EXPECT_EQ(wait(backend.invoke("integrated-board", "set_integrated_board_always_on_top", Json{{"enabled", true}})).json,
            nullptr);
  EXPECT_TRUE(board->snapshot().always_on_top);
  EXPECT_TRUE(main->snapshot().always_on_top);
  auto main_calls_before = main->calls().size();
  EXPECT_EQ(wait(backend.invoke("integrated-board", "set_integrated_board_always_on_top", Json{{"enabled", false}})).json,
            nullptr);
  EXPECT_FALSE(board->snapshot().always_on_top);
  EXPECT_EQ(main->calls().size(), main_calls_before);
}

// A program with the dispatcher, the backup jobs and a tray store under `root`.
HeadlessApp backup_app(const std::filesystem::path& root) {
  shell::Builder builder;
  builder.invoke_handler(dispatch_command).setup([root](const shell::AppHandle& app) {
    app.manage(std::make_shared<backup_archive::BackupJobs>());
    app.manage(std::make_shared<tray_assets::TrayAssets>(root / "tray-assets"));
    return base::Result<void>();
  });
  return HeadlessApp(std::move(builder), shell::headless::test_context());
}

// The import commands through the dispatcher: an archive streamed in raw chunks into an empty
// store, its report, the commit, and the stored files then in place; a body sent as a JSON array
// is measured before it is read.
TEST(TaskCommands, ImportFromBeginToCommit) {
  char pattern[] = "/tmp/dispatcher_import_test.XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  std::filesystem::path root = pattern;
  HeadlessApp app = backup_app(root);
  auto& backend = app.backend();
  auto picture = backup_archive::testing::stored_file("picture", "png", backup_archive::testing::webp_bytes(64));
  auto sample = backup_archive::testing::write_sample("{\"todos\":[]}", {picture});

  Answer begun = wait(backend.invoke("main", "backup_import_begin", Json{{"total", sample.bytes.size()}}));
  ASSERT_EQ(begun.kind, Answer::Kind::json) << begun.error;
  std::string job = begun.json.get<std::string>();
  // A chunk written as a JSON array of numbers holds more values than a body may.
  EXPECT_EQ(wait(backend.invoke("main", "backup_import_chunk", Json(std::vector<int>(4'194'305, 0)))).error,
            "more than 1000000 plain values");
  std::size_t half = sample.bytes.size() / 2;
  for (std::size_t at : {std::size_t{0}, half}) {
    std::string piece = sample.bytes.substr(at, at == 0 ? half : std::string::npos);
    Answer sent = wait(backend.invoke_raw("main", "backup_import_chunk", {piece.begin(), piece.end()},
                                          {{"x-job", job}, {"x-offset", std::to_string(at)}}));
    EXPECT_EQ(sent.json, at + piece.size()) << sent.error;
  }
  Answer report = wait(backend.invoke("main", "backup_import_finish", Json{{"job", job}}));
  ASSERT_EQ(report.kind, Answer::Kind::json) << report.error;
  EXPECT_EQ(report.json["assets"][0]["local"], "missing");
  EXPECT_EQ(report.json["thumbs"][0]["zipStaged"], true);
  std::string id = picture.name.substr(0, 32);
  EXPECT_EQ(wait(backend.invoke("main", "backup_import_local_thumb", Json{{"job", job}, {"id", id}})).error,
            "not-differs");
  Answer committed =
      wait(backend.invoke("main", "backup_import_commit", Json{{"job", job}, {"thumbs", Json::array({id})}}));
  EXPECT_EQ(shell::to_json_text(committed.json), R"({"added":1,"repaired":0,"thumbsAdded":1,"thumbsRepaired":0,"kept":0})")
      << committed.error;
  EXPECT_EQ(wait(backend.invoke("main", "backup_missing_assets", Json{{"names", Json::array({picture.name, "x"})}})).json,
            Json::array({"x"}));
  EXPECT_EQ(wait(backend.invoke("main", "backup_import_cancel", Json{{"job", nullptr}})).json, nullptr);
  EXPECT_FALSE(std::filesystem::exists(root / "tray-assets" / ".import" / job));
  EXPECT_TRUE(std::filesystem::exists(root / "tray-assets" / id.substr(0, 2) / (id + ".thumb.webp")));
  std::filesystem::remove_all(root);
}

// The export commands through the dispatcher: argument faults first, then prepare, the payload
// in raw chunks, start, and status polled until the worker has written the archive into the
// download folder.
TEST(TaskCommands, ExportFromPrepareToItsOutcome) {
  char pattern[] = "/tmp/dispatcher_export_test.XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  std::filesystem::path root = pattern;
  ::setenv("XDG_DOWNLOAD_DIR", (root / "Downloads").c_str(), 1);
  HeadlessApp app = backup_app(root);
  auto& backend = app.backend();

  EXPECT_EQ(wait(backend.invoke("main", "backup_export_prepare",
                                Json{{"assets", Json::array({Json{{"name", "a.png"}}})}, {"dataBytes", 4},
                                     {"fileDate", "2026-04-23"}}))
                .error,
            "invalid args `assets` for command `backup_export_prepare`: missing field `thumb`");
  EXPECT_EQ(wait(backend.invoke("main", "backup_export_prepare",
                                Json{{"assets", Json::array()}, {"dataBytes", 0}, {"fileDate", "2026-04-23"}}))
                .error,
            "limit:data");
  Answer prepared = wait(backend.invoke(
      "main", "backup_export_prepare",
      Json{{"assets", Json::array({Json{{"name", "a.png"}, {"thumb", true}, {"ignored", 1}}})}, {"dataBytes", 4},
           {"fileDate", "2026-04-23"}}));
  ASSERT_EQ(prepared.kind, Answer::Kind::json) << prepared.error;
  std::string job = prepared.json.get<std::string>();
  EXPECT_EQ(wait(backend.invoke_raw("main", "backup_export_data", {}, {{"x-job", job}})).error, "bad-chunk");
  EXPECT_EQ(wait(backend.invoke_raw("main", "backup_export_data", {'{', '}'}, {{"x-job", job}})).json, 2);
  EXPECT_EQ(wait(backend.invoke("main", "backup_export_data", Json::array({'[', ']'}))).error, "no-job");
  EXPECT_EQ(wait(backend.invoke("main", "backup_export_start", Json{{"job", job}})).error, "incomplete");
  EXPECT_EQ(wait(backend.invoke_raw("main", "backup_export_data", {'[', ']'}, {{"x-job", job}})).json, 4);
  EXPECT_EQ(wait(backend.invoke("main", "backup_export_start", Json{{"job", job}})).json, nullptr);

  Json status;
  for (int i = 0; i < 500; ++i) {
    status = wait(backend.invoke("main", "backup_export_status", Json{{"job", job}})).json;
    if (status["state"] != "running") break;
    std::this_thread::sleep_for(10ms);
  }
  // The listed file does not exist: the worker ends the job with its problem.
  EXPECT_EQ(shell::to_json_text(status["error"]),
            R"({"code":"assets","problems":[{"name":"a.png","problem":"missing"}],"needBytes":0,"detail":""})");
  EXPECT_EQ(status["state"], "failed");
  ::unsetenv("XDG_DOWNLOAD_DIR");
  std::filesystem::remove_all(root);
}


// The stored-file commands reach the tray store with their arguments, raw bodies and headers.
// A program with the dispatcher and a snapshot store in a fresh temporary folder.
struct SnapshotApp {
  testing::TempFolder folder;
  std::unique_ptr<HeadlessApp> app;

  SnapshotApp() {
    shell::Builder builder;
    builder.invoke_handler(dispatch_command).setup([root = folder.path()](const shell::AppHandle& app) {
      app.manage(std::make_shared<data_backup::DataBackup>(std::filesystem::path(root) / "data-backup", "1.0.0"));
      return base::Result<void>();
    });
    app = std::make_unique<HeadlessApp>(std::move(builder), shell::headless::test_context());
  }
  std::string current_data(const std::string& domain) {
    auto read = app->backend().invoke("main", "data_backup_read",
                                      Json{{"domain", domain}, {"source", "current"}, {"fileName", domain + ".json"}});
    return wait(std::move(read)).json.get<std::string>();
  }
};

// A snapshot's text is read only once the answers in progress leave room for it: a second read of
// a large snapshot waits, without holding up other commands, until the page has taken the first
// answer, which carries its share of the answer budget.
TEST(TaskCommands, LargeSnapshotReadsWaitForRoomForTheirAnswers) {
  SnapshotApp snapshots;
  auto& backend = snapshots.app->backend();
  shell::ByteBudget& answers = snapshots.app->handle().answer_budget();
  const std::string data(20'000'000, 'a');
  Answer written = wait(backend.invoke("main", "data_backup_write", Json{{"domain", "todos"}, {"rev", 1}, {"data", data}}));
  ASSERT_EQ(written.json["reason"], "ok") << written.error;
  const Json read{{"domain", "todos"}, {"source", "current"}, {"fileName", "todos.json"}};
  // A read that cannot be made answers its error before it waits for anything.
  EXPECT_EQ(wait(backend.invoke("main", "data_backup_read", Json{{"domain", "todos"}, {"source", "hourly"},
                                                                 {"fileName", "todos-2024030510-1111111111111111.json"}}))
                .error,
            "read:entity not found");
  EXPECT_EQ(wait(backend.invoke("main", "data_backup_read",
                                Json{{"domain", "todos"}, {"source", "current"}, {"fileName", "widgets.json"}}))
                .error,
            "invalid file");

  Answer first = wait(backend.invoke("main", "data_backup_read", read));
  EXPECT_EQ(first.json.get_ref<const std::string&>().size(), data.size());
  EXPECT_GT(answers.held(), 2 * data.size());
  auto second = backend.invoke("main", "data_backup_read", read);
  ASSERT_TRUE(testing::eventually([&] { return answers.waiting() == 1; }));
  EXPECT_EQ(wait(backend.invoke("main", "data_backup_status")).kind, Answer::Kind::json);
  EXPECT_EQ(second.wait_for(0s), std::future_status::timeout);

  first = Answer();  // the page has taken it
  Answer second_answer = wait(std::move(second));
  EXPECT_EQ(second_answer.json.get_ref<const std::string&>().size(), data.size());
  second_answer = Answer();
  EXPECT_EQ(answers.held(), 0u);
}

// Reads a page queued while waiting for answer room are let go unread when the page reloads: the
// new page's first read waits only for the read already answered, never for the old page's queue.
TEST(TaskCommands, ReadsOfAPageThatReloadedAreLetGoUnread) {
  SnapshotApp snapshots;
  auto& backend = snapshots.app->backend();
  shell::ByteBudget& answers = snapshots.app->handle().answer_budget();
  const std::string data(20'000'000, 'a');
  ASSERT_EQ(wait(backend.invoke("main", "data_backup_write", Json{{"domain", "todos"}, {"rev", 1}, {"data", data}}))
                .json["reason"],
            "ok");
  const Json read{{"domain", "todos"}, {"source", "current"}, {"fileName", "todos.json"}};
  Answer first = wait(backend.invoke("main", "data_backup_read", read));  // not taken by the page yet
  std::vector<std::future<Answer>> queued;
  for (int i = 0; i < 10; ++i) queued.push_back(backend.invoke("main", "data_backup_read", read));
  ASSERT_TRUE(testing::eventually([&] { return answers.waiting() == queued.size(); }));

  backend.reload_page("main");
  auto fresh = backend.invoke("main", "data_backup_read", read);
  first = Answer();
  ASSERT_EQ(fresh.wait_for(5s), std::future_status::ready) << "the new page's read waits behind the old page's";
  Answer fresh_answer = fresh.get();
  EXPECT_EQ(fresh_answer.json.get_ref<const std::string&>().size(), data.size());
  for (auto& answer : queued) EXPECT_EQ(wait(std::move(answer)).error, shell::Responder::kDroppedAnswer);
  fresh_answer = Answer();
  EXPECT_EQ(answers.waiting(), 0u);
  EXPECT_EQ(answers.held(), 0u);
}

// Two writes of one domain at one revision keep the text sent last, even when the first one's body
// takes longer to read and its task reaches the store later.
TEST(TaskCommands, TheSnapshotWrittenLastIsTheOneKept) {
  SnapshotApp snapshots;
  auto& backend = snapshots.app->backend();
  ASSERT_EQ(wait(backend.invoke("main", "data_backup_write", Json{{"domain", "widgets"}, {"rev", 7}, {"data", "[]"}}))
                .json["reason"],
            "ok");
  backend.hold_body_reads([](const std::string&, std::size_t bytes) { return bytes > 100'000; });
  const std::string earlier(900 * 1024, 'e');
  auto first = backend.invoke("main", "data_backup_write", Json{{"domain", "widgets"}, {"rev", 8}, {"data", earlier}});
  auto second = backend.invoke("main", "data_backup_write", Json{{"domain", "widgets"}, {"rev", 8}, {"data", "later"}});
  backend.release_body_reads();
  EXPECT_EQ(wait(std::move(first)).json["reason"], "ok");
  EXPECT_EQ(wait(std::move(second)).json["reason"], "ok");
  EXPECT_EQ(snapshots.current_data("widgets"), "later");
}

TEST(TaskCommands, StoredFileCommandsReachTheTrayStore) {
  char pattern[] = "/tmp/dispatcher_test.XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  std::filesystem::path root = pattern;
  shell::Builder builder;
  builder.invoke_handler(dispatch_command).setup([&root](const shell::AppHandle& app) {
    app.manage(std::make_shared<tray_assets::TrayAssets>(root / "tray-assets"));
    return base::Result<void>();
  });
  HeadlessApp app(std::move(builder), shell::headless::test_context());
  auto& backend = app.backend();

  Answer begun = wait(backend.invoke("main", "tray_asset_upload_begin", Json{{"size", 5}, {"mime", ""}, {"ext", "TXT"}}));
  ASSERT_EQ(begun.error, "");
  std::string id = begun.json.get<std::string>();
  Answer chunk = wait(backend.invoke_raw("main", "tray_asset_upload_chunk", {'h', 'e', 'l', 'l', 'o'},
                                         {{"X-Upload-Id", id}, {"x-offset", "0"}}));
  EXPECT_EQ(chunk.json, Json(5));
  Answer finished = wait(backend.invoke("main", "tray_asset_upload_finish", Json{{"uploadId", id}}));
  ASSERT_EQ(finished.error, "");
  std::string name = finished.json["name"].get<std::string>();
  EXPECT_EQ(name, "2cf24dba5fb0a30e26e83b2ac5b9e29e.txt");  // the SHA-256 prefix of "hello"
  EXPECT_TRUE(std::filesystem::exists(root / "tray-assets" / "2c" / name));
  EXPECT_EQ(wait(backend.invoke("main", "tray_asset_verify", Json{{"name", name}})).json, Json(5));
  EXPECT_TRUE(wait(backend.invoke("main", "tray_asset_free_space")).json.is_number_unsigned());
  EXPECT_TRUE(wait(backend.invoke("main", "tray_asset_upload_abort", Json{{"uploadId", id}})).json.is_null());
  EXPECT_EQ(wait(backend.invoke_raw("main", "tray_asset_put", {1}, {{"x-asset-kind", "original"}})).error,
            "unsupported-type");
  EXPECT_EQ(wait(backend.invoke("main", "tray_asset_verify")).error, "command tray_asset_verify missing required key name");
  std::filesystem::remove_all(root);
}

// A program with a tray store in a fresh temporary folder, into whose "main" window files are
// dropped; the tokens the page is told of, in the drop's order.
struct DropFixture {
  std::filesystem::path root = make_root();
  std::unique_ptr<HeadlessApp> app;

  static std::filesystem::path make_root() {
    char pattern[] = "/tmp/dispatcher_test.XXXXXX";
    EXPECT_NE(::mkdtemp(pattern), nullptr);
    return pattern;
  }

  DropFixture() {
    shell::Builder builder;
    builder.invoke_handler(dispatch_command).setup([root = root](const shell::AppHandle& handle) {
      handle.manage(std::make_shared<tray_assets::TrayAssets>(root / "tray-assets"));
      return base::Result<void>();
    });
    app = std::make_unique<HeadlessApp>(std::move(builder), shell::headless::test_context());
  }
  ~DropFixture() { std::filesystem::remove_all(root); }

  std::vector<std::string> drop(const std::vector<std::pair<std::string, std::string>>& files) {
    std::vector<shell::DroppedPath> paths;
    for (const auto& [name, mime] : files) paths.push_back({(root / name).string(), mime});
    return app::testing::drop_file_tokens(app->backend(), "main", paths);
  }
};

// A file dropped from another program is stored by the token of its drop, under the same name an
// upload of its bytes gets; only the window it was dropped on can store it, and a file changed
// or gone since the drop is reported unreadable.
TEST(TaskCommands, ADroppedFileIsStoredByItsToken) {
  DropFixture fixture;
  const auto& root = fixture.root;
  std::ofstream(root / "hello.txt", std::ios::binary) << "hello";
  std::ofstream(root / "gone.txt", std::ios::binary) << "bye";
  auto& backend = fixture.app->backend();
  auto tokens = fixture.drop({{"hello.txt", "text/plain"}, {"gone.txt", "text/plain"}});
  ASSERT_EQ(tokens.size(), 2u);
  std::string hello = tokens[0];
  std::string gone = tokens[1];
  std::filesystem::remove(root / "gone.txt");

  auto store = [&](const std::string& label, const std::string& token) {
    return wait(backend.invoke(label, "tray_asset_store_dropped", Json{{"token", token}, {"mime", ""}, {"ext", "txt"}}));
  };
  EXPECT_EQ(store("integrated-board", hello).error, "read-failed:unknown drop file");
  EXPECT_EQ(store("main", gone).error, "read-failed:changed");
  EXPECT_EQ(store("main", std::string(32, '0')).error, "read-failed:unknown drop file");
  Answer stored = store("main", hello);
  ASSERT_EQ(stored.error, "");
  EXPECT_EQ(stored.json["name"], "2cf24dba5fb0a30e26e83b2ac5b9e29e.txt");
  EXPECT_EQ(stored.json["bytes"], 5);
  EXPECT_TRUE(std::filesystem::exists(root / "tray-assets" / "2c" / "2cf24dba5fb0a30e26e83b2ac5b9e29e.txt"));
  EXPECT_EQ(wait(backend.invoke("main", "tray_asset_store_dropped", Json{{"token", hello}})).error,
            "command tray_asset_store_dropped missing required key mime");
}

// The thumbnail of a stored image is made by the store's own threads from the stored file.
TEST(TaskCommands, AStoredImageGetsItsThumbnailFromTheStore) {
  DropFixture fixture;
  const auto& root = fixture.root;
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 1000, 500);
  gdk_pixbuf_fill(pixbuf, 0x336699ff);
  ASSERT_TRUE(gdk_pixbuf_save(pixbuf, (root / "photo.png").c_str(), "png", nullptr, nullptr));
  g_object_unref(pixbuf);
  auto& backend = fixture.app->backend();
  auto tokens = fixture.drop({{"photo.png", "image/png"}});
  ASSERT_EQ(tokens.size(), 1u);
  Answer stored = wait(backend.invoke("main", "tray_asset_store_dropped",
                                      Json{{"token", tokens[0]}, {"mime", "image/png"}, {"ext", "png"}}));
  ASSERT_EQ(stored.error, "");
  std::string name = stored.json["name"];
  std::string id = stored.json["id"];

  Answer made = wait(backend.invoke("main", "tray_asset_make_thumb", Json{{"name", name}, {"mime", "image/png"}}));
  ASSERT_EQ(made.error, "");
  EXPECT_EQ(made.json, Json(true));
  EXPECT_TRUE(std::filesystem::exists(root / "tray-assets" / id.substr(0, 2) / (id + ".thumb.webp")));
  EXPECT_EQ(wait(backend.invoke("main", "tray_asset_make_thumb", Json{{"name", "x.png"}, {"mime", "image/png"}})).error,
            "invalid-name");
  EXPECT_EQ(wait(backend.invoke("main", "tray_asset_make_thumb", Json{{"name", name}})).error,
            "command tray_asset_make_thumb missing required key mime");
}

}  // namespace
}  // namespace app
