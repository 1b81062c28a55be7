// The shell on the headless back end: every request is answered exactly once, tasks and blocking
// work run where they should, state and events reach who they should, and the exit raises its
// run events in order.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "file_system/memory_file_system.h"
#include "shell/extensions.h"
#include "shell/headless/headless_app.h"
#include "shell/turns.h"

namespace shell {
namespace {

using headless::HeadlessApp;
using headless::test_context;
using namespace std::chrono_literals;

Answer wait(std::future<Answer> future) {
  EXPECT_EQ(future.wait_for(5s), std::future_status::ready);
  return future.get();
}

TEST(Responder, AnswersOnceAndDroppedAnswersAnError) {
  std::vector<Answer> answers;
  {
    Responder responder([&](Answer a) { answers.push_back(std::move(a)); });
    Responder copy = responder;
    EXPECT_TRUE(copy.resolve(1));
    EXPECT_FALSE(responder.reject("late"));
  }
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].json, 1);

  answers.clear();
  { Responder dropped([&](Answer a) { answers.push_back(std::move(a)); }); }
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].kind, Answer::Kind::error);
  EXPECT_EQ(answers[0].error, Responder::kDroppedAnswer);
}

TEST(Builder, RecordsRegistrationsInOrder) {
  Builder builder;
  builder.plugin(global_shortcut_extension())
      .plugin(single_instance_extension(nullptr))
      .plugin(opener_extension())
      .plugin(autostart_extension("Ombrelute"))
      .on_window_event([](const AppHandle&, Window&, const WindowEvent&) {})
      .register_asynchronous_uri_scheme("omasset", [](const AppHandle&, UriSchemeRequest, UriSchemeResponder) {})
      .invoke_handler([](const AppHandle&, CommandRequest&) { return false; })
      .setup([](const AppHandle&) { return base::Result<void>(); });
  EXPECT_THAT(builder.registrations(),
              testing::ElementsAre("extension:global-shortcut", "extension:single-instance", "extension:opener",
                                   "extension:autostart", "window-event-handler", "uri-scheme:omasset",
                                   "invoke-handler", "setup"));
}

struct Marker {
  int value = 0;
};

TEST(ManagedState, LookupBeforeRegistrationFindsNothing) {
  Builder builder;
  std::shared_ptr<Marker> before;
  builder.setup([&](const AppHandle& app) {
    before = app.state<Marker>();
    EXPECT_TRUE(app.manage(std::make_shared<Marker>(Marker{7})));
    EXPECT_FALSE(app.manage(std::make_shared<Marker>(Marker{8})));
    return base::Result<void>();
  });
  HeadlessApp app(std::move(builder), test_context());
  EXPECT_EQ(before, nullptr);
  ASSERT_NE(app.handle().state<Marker>(), nullptr);
  EXPECT_EQ(app.handle().state<Marker>()->value, 7);
}

// A dispatcher with a few commands: an inline one, task ones that finish late or early, one that
// drops its responder, one that runs blocking work, one that answers twice.
Builder dispatcher_builder(std::atomic<bool>& release_slow, std::atomic<bool>& blocking_off_task_threads) {
  Builder builder;
  builder.invoke_handler([&](const AppHandle& app, CommandRequest& request) {
    if (request.name == "echo") {
      request.responder.resolve(*request.json_args());
      return true;
    }
    if (request.name == "slow") {
      app.runtime().spawn([&release_slow, responder = request.responder] {
        while (!release_slow) std::this_thread::sleep_for(1ms);
        responder.resolve("slow");
      });
      return true;
    }
    if (request.name == "fast") {
      app.runtime().spawn([responder = request.responder] { responder.resolve("fast"); });
      return true;
    }
    if (request.name == "drop") {
      app.runtime().spawn([responder = request.responder] { (void)responder; });
      request.responder = Responder();
      return true;
    }
    if (request.name == "twice") {
      request.responder.resolve(1);
      request.responder.resolve(2);
      return true;
    }
    if (request.name == "blocking") {
      Runtime& runtime = app.runtime();
      runtime.spawn([&runtime, &blocking_off_task_threads, responder = request.responder] {
        runtime.spawn_blocking([&runtime, &blocking_off_task_threads, responder] {
          blocking_off_task_threads = runtime.on_blocking_thread() && !runtime.on_task_thread();
          responder.resolve(nullptr);
        });
      });
      return true;
    }
    if (request.name == "bytes") {
      const RawBody* body = request.raw_body();
      Json out = Json::object();
      out["size"] = body ? body->bytes.size() : 0;
      out["job"] = body ? body->header("X-Job").value_or("") : "";
      request.responder.resolve(out);
      return true;
    }
    return false;
  });
  return builder;
}

TEST(Commands, EveryRequestIsAnsweredExactlyOnce) {
  std::atomic<bool> release{true}, off_task{false};
  HeadlessApp app(dispatcher_builder(release, off_task), test_context());
  auto& backend = app.backend();

  EXPECT_EQ(wait(backend.invoke("main", "echo", Json{{"a", 1}})).json, (Json{{"a", 1}}));
  EXPECT_EQ(wait(backend.invoke("main", "twice")).json, 1);

  Answer dropped = wait(backend.invoke("main", "drop"));
  EXPECT_EQ(dropped.kind, Answer::Kind::error);
  EXPECT_EQ(dropped.error, Responder::kDroppedAnswer);

  Answer unknown = wait(backend.invoke("main", "Echo"));
  EXPECT_EQ(unknown.error, "Command Echo not found");

  std::vector<std::uint8_t> body(2 * 1024 * 1024, 0xAB);
  Answer raw = wait(backend.invoke_raw("main", "bytes", body, {{"x-job", "job-1"}}));
  EXPECT_EQ(raw.json["size"], body.size());
  EXPECT_EQ(raw.json["job"], "job-1");

  Answer bad_json = wait(backend.invoke_raw("main", "echo", {'{', '"', 'a', '"', ':', '1', ',', '"', 'a', '"', ':', '2', '}'},
                                            {{"Content-Type", "application/json"}}));
  EXPECT_EQ(bad_json.error, "duplicate field `a`");

  Answer lone = wait(backend.invoke_raw("main", "echo",
                                        [] {
                                          std::string t = R"({"l":"\uD800"})";
                                          return std::vector<std::uint8_t>(t.begin(), t.end());
                                        }(),
                                        {{"Content-Type", "application/json"}}));
  EXPECT_EQ(lone.json["l"], "\xEF\xBF\xBD");
}

TEST(Commands, TasksFinishInEitherOrderAndBlockingWorkRunsOffTaskThreads) {
  std::atomic<bool> release{false}, off_task{false};
  HeadlessApp app(dispatcher_builder(release, off_task), test_context());
  auto& backend = app.backend();

  auto slow = backend.invoke("main", "slow");
  auto fast = backend.invoke("main", "fast");
  EXPECT_EQ(wait(std::move(fast)).json, "fast");
  EXPECT_EQ(slow.wait_for(50ms), std::future_status::timeout);
  release = true;
  EXPECT_EQ(wait(std::move(slow)).json, "slow");

  EXPECT_EQ(wait(backend.invoke("main", "blocking")).kind, Answer::Kind::json);
  EXPECT_TRUE(off_task);
}

TEST(Commands, BuiltInOperationsPassThePermissionGrantByWindowLabel) {
  Context context = test_context();
  context.permission_allows = [](std::string_view label, std::string_view op) {
    return (label == "main" || label == "integrated-board") && op != "plugin:window|hide";
  };
  HeadlessApp app(Builder(), context);
  auto& backend = app.backend();

  EXPECT_EQ(wait(backend.invoke("main", "plugin:window|show")).kind, Answer::Kind::json);
  EXPECT_TRUE(backend.window("main")->snapshot().visible);
  EXPECT_EQ(wait(backend.invoke("main", "plugin:window|hide")).error, "Command plugin:window|hide not allowed by ACL");
  EXPECT_TRUE(backend.window("main")->snapshot().visible);
  EXPECT_EQ(wait(backend.invoke("other", "plugin:window|show")).error, "Command plugin:window|show not allowed by ACL");
  EXPECT_EQ(wait(backend.invoke("main", "plugin:window|no_such_op")).error,
            "Command plugin:window|no_such_op not found");
  EXPECT_EQ(wait(backend.invoke("main", "plugin:window|get_all_windows")).json, Json::array({"main"}));
}

TEST(Events, AnAppEventReachesEveryWindowAndEveryNativeListener) {
  HeadlessApp app(Builder(), test_context());
  auto& backend = app.backend();
  ASSERT_EQ(wait(backend.invoke("main", "plugin:webview|create_webview_window",
                                Json{{"options", {{"label", "integrated-board"}, {"url", "/integrated-board"}}}}))
                .kind,
            Answer::Kind::json);

  std::atomic<int> heard_a{0}, heard_b{0};
  auto handle = app.handle();
  handle.listen("sync-language", [&](const Json& payload) { heard_a += payload["lang"] == "en"; });
  auto second = handle.listen("sync-language", [&](const Json&) { ++heard_b; });

  EXPECT_EQ(wait(backend.invoke("integrated-board", "plugin:event|emit",
                                Json{{"event", "sync-language"}, {"payload", {{"lang", "en"}}}}))
                .kind,
            Answer::Kind::json);
  handle.unlisten(second);
  handle.emit("sync-language", Json{{"lang", "ko"}});

  EXPECT_EQ(heard_a, 1);
  EXPECT_EQ(heard_b, 1);
  for (const char* label : {"main", "integrated-board"}) {
    auto events = backend.window(label)->events();
    std::vector<Json> languages;
    for (const auto& [name, payload] : events)
      if (name == "sync-language") languages.push_back(payload["lang"]);
    EXPECT_THAT(languages, testing::ElementsAre("en", "ko")) << label;
  }
  // The creation was announced to the pages.
  bool created = false;
  for (const auto& [name, payload] : backend.window("main")->events())
    created = created || (name == "shell://window-created" && payload["label"] == "integrated-board");
  EXPECT_TRUE(created);
}

// What a page asks of the shell's own facilities is bounded: the number of windows, the length of
// a window's texts and of an emitted event. The limits themselves are taken; one past is refused
// with its reason and changes nothing.
TEST(Builtins, WindowsAndEventsAPageAsksForAreBounded) {
  HeadlessApp app(Builder(), test_context());
  auto& backend = app.backend();
  auto create = [&](Json options) {
    return wait(backend.invoke("main", "plugin:webview|create_webview_window", Json{{"options", std::move(options)}}));
  };
  // A page is named "label:serial" where ids are read back under 128 bytes: 107, ":" and 20 digits.
  const std::string too_long_label = "a window's label is at most 107 bytes";
  const std::string too_long_texts = "a window's title is at most 1024 bytes and its address at most 8192";
  struct WindowCase {
    const char* name;
    Json options;
    std::string error;  // empty: created
  };
  const WindowCase window_cases[] = {
      {"label at the limit", {{"label", std::string(107, 'l')}}, ""},
      {"label past it", {{"label", std::string(108, 'l')}}, too_long_label},
      {"title at the limit", {{"label", "t1"}, {"title", std::string(1024, 't')}}, ""},
      {"title past it", {{"label", "t2"}, {"title", std::string(1025, 't')}}, too_long_texts},
      {"address past its limit", {{"label", "u1"}, {"url", "/" + std::string(8192, 'u')}}, too_long_texts},
  };
  for (const auto& c : window_cases) {
    Answer answer = create(c.options);
    EXPECT_EQ(answer.error, c.error) << c.name;
  }
  // main and the two made above; up to sixteen in all.
  for (int n = 3; n < 16; ++n) ASSERT_EQ(create({{"label", "w" + std::to_string(n)}}).error, "") << n;
  EXPECT_EQ(create({{"label", "one-too-many"}}).error, "the program holds at most 16 windows");
  EXPECT_EQ(wait(backend.invoke("main", "plugin:window|get_all_windows")).json.size(), 16u);

  const std::string too_long_event = "an event's name is at most 256 bytes and its payload at most 1048576";
  struct EventCase {
    const char* name;
    Json args;
    std::string error;
  };
  // The payload's JSON text: the string's quotes count.
  const EventCase event_cases[] = {
      {"name at the limit", {{"event", std::string(256, 'e')}}, ""},
      {"name past it", {{"event", std::string(257, 'e')}}, too_long_event},
      {"payload at the limit", {{"event", "big"}, {"payload", std::string((1 << 20) - 2, 'p')}}, ""},
      {"payload past it", {{"event", "big"}, {"payload", std::string((1 << 20) - 1, 'p')}}, too_long_event},
  };
  for (const auto& c : event_cases) EXPECT_EQ(wait(backend.invoke("main", "plugin:event|emit", c.args)).error, c.error) << c.name;
  std::size_t delivered = 0;
  for (const auto& [name, payload] : backend.window("main")->events()) delivered += name == "big" || name.size() > 200;
  EXPECT_EQ(delivered, 2u);
}

TEST(UriScheme, ARequestIsAnsweredLaterFromAnotherThread) {
  Builder builder;
  std::thread::id answered_on;
  builder.register_asynchronous_uri_scheme("omasset", [&](const AppHandle& app, UriSchemeRequest request,
                                                          UriSchemeResponder responder) {
    app.runtime().spawn([&answered_on, request, responder] {
      std::this_thread::sleep_for(10ms);
      answered_on = std::this_thread::get_id();
      responder.respond(UriSchemeResponse{200, {{"Content-Type", "text/plain"}},
                                          std::vector<std::uint8_t>(request.path.begin(), request.path.end())});
    });
  });
  HeadlessApp app(std::move(builder), test_context());
  auto future = app.backend().fetch_scheme("main", "omasset", "omasset://localhost/ab/cd.png?x=1");
  ASSERT_EQ(future.wait_for(5s), std::future_status::ready);
  auto response = future.get();
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(std::string(response.body.begin(), response.body.end()), "/ab/cd.png");
  EXPECT_NE(answered_on, std::thread::id());

  auto unknown = app.backend().fetch_scheme("main", "other", "other://localhost/x");
  EXPECT_EQ(unknown.get().status, 404);
}

TEST(Runtime, OneShotTimersRunOnceOnATaskWorkerAfterTheirDelay) {
  Runtime runtime;
  std::promise<bool> ran;
  auto start = std::chrono::steady_clock::now();
  std::atomic<int> calls{0};
  runtime.after(30ms, [&] {
    ++calls;
    ran.set_value(runtime.on_task_thread());
  });
  auto future = ran.get_future();
  ASSERT_EQ(future.wait_for(5s), std::future_status::ready);
  EXPECT_TRUE(future.get());
  EXPECT_GE(std::chrono::steady_clock::now() - start, 30ms);
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(calls, 1);
}

// Work on a pool may hold the last reference to what owns the pool (an application ending while
// a read still runs): letting it go ends the runtime on that pool's own thread, which must not
// try to join itself.
TEST(Runtime, ARuntimeEndedByItsOwnWorkEndsCleanly) {
  for (bool blocking : {true, false}) {
    struct Owner {
      Runtime runtime;
      std::promise<std::thread::id> ended;
      ~Owner() { ended.set_value(std::this_thread::get_id()); }
    };
    auto owner = std::make_shared<Owner>();
    std::future<std::thread::id> ended = owner->ended.get_future();
    std::promise<void> released;
    std::promise<std::thread::id> ran;
    auto work = [owner, gate = released.get_future().share(), &ran]() mutable {
      gate.wait();
      ran.set_value(std::this_thread::get_id());
    };
    if (blocking) {
      owner->runtime.spawn_blocking(std::move(work));
    } else {
      owner->runtime.spawn(std::move(work));
    }
    owner.reset();
    released.set_value();
    ASSERT_EQ(ended.wait_for(5s), std::future_status::ready) << (blocking ? "blocking" : "task");
    EXPECT_EQ(ended.get(), ran.get_future().get()) << (blocking ? "blocking" : "task");
  }
}

TEST(RunEvents, ExitRequestRaisesExitRequestedThenExit) {
  std::mutex mutex;
  std::vector<std::string> seen;
  HeadlessApp app(Builder(), test_context(), [&](const AppHandle&, const RunEvent& event) {
    std::lock_guard lock(mutex);
    switch (event.kind) {
      case RunEventKind::ready: seen.push_back("ready"); break;
      case RunEventKind::exit_requested: seen.push_back("exit-requested:" + std::to_string(*event.exit_code)); break;
      case RunEventKind::exit: seen.push_back("exit:" + std::to_string(*event.exit_code)); break;
    }
  });
  auto handle = app.handle();
  EXPECT_TRUE(handle.request_exit(3).ok());
  (void)handle.request_exit(4);  // a second request while exiting changes nothing
  EXPECT_EQ(app.join(), 3);
  EXPECT_THAT(seen, testing::ElementsAre("ready", "exit-requested:3", "exit:3"));
  EXPECT_FALSE(handle.request_exit(0).ok());
}

TEST(RunEvents, SetUpErrorEndsTheLoop) {
  Builder builder;
  builder.setup([](const AppHandle&) { return base::Result<void>(base::make_error("no menu")); });
  HeadlessApp app(std::move(builder), test_context());
  EXPECT_EQ(app.join(), 1);
}

TEST(Extensions, OpenerAdmitsOnlyWholeMatchesOfThePattern) {
  Builder builder;
  builder.plugin(opener_extension());
  HeadlessApp app(std::move(builder), test_context());
  auto& backend = app.backend();
  struct Case {
    const char* url;
    bool opens;
  };
  const Case cases[] = {{"https://example.com/a", true}, {"appstream://com.ombrelute.app", true},
                        {"mailto:a@b.c", true},          {"https://exa mple.com", false},
                        {"file:///etc/passwd", false},   {"xhttps://example.com", false}};
  for (const auto& c : cases) {
    Answer answer = wait(backend.invoke("main", "plugin:opener|open_url", Json{{"url", c.url}}));
    EXPECT_EQ(answer.kind == Answer::Kind::json, c.opens) << c.url;
  }
  EXPECT_THAT(backend.opened_uris(),
              testing::ElementsAre("https://example.com/a", "appstream://com.ombrelute.app", "mailto:a@b.c"));
}

TEST(Extensions, GlobalShortcutBelongsToItsFirstRegistrant) {
  Builder builder;
  builder.plugin(global_shortcut_extension());
  HeadlessApp app(std::move(builder), test_context());
  auto& backend = app.backend();
  ASSERT_EQ(wait(backend.invoke("main", "plugin:webview|create_webview_window",
                                Json{{"options", {{"label", "integrated-board"}}}}))
                .kind,
            Answer::Kind::json);
  const Json shortcut = Json{{"shortcut", "CommandOrControl+Shift+I"}};
  EXPECT_EQ(wait(backend.invoke("main", "plugin:global-shortcut|register", shortcut)).kind, Answer::Kind::json);
  // The second registration fails quietly; the board's unregister touches nothing of main's.
  EXPECT_EQ(wait(backend.invoke("integrated-board", "plugin:global-shortcut|register", shortcut)).kind,
            Answer::Kind::json);
  EXPECT_EQ(wait(backend.invoke("integrated-board", "plugin:global-shortcut|unregister", shortcut)).kind,
            Answer::Kind::json);
  EXPECT_EQ(wait(backend.invoke("main", "plugin:global-shortcut|is_registered", shortcut)).json, true);

  backend.press_shortcut("CommandOrControl+Shift+I");
  backend.drain();
  auto main_events = backend.window("main")->events();
  ASSERT_FALSE(main_events.empty());
  EXPECT_EQ(main_events.back().first, "shell://global-shortcut");
  for (const auto& [name, payload] : backend.window("integrated-board")->events())
    EXPECT_NE(name, "shell://global-shortcut");

  EXPECT_EQ(wait(backend.invoke("main", "plugin:global-shortcut|unregister", shortcut)).kind, Answer::Kind::json);
  EXPECT_TRUE(backend.grabbed_shortcuts().empty());
}

TEST(Extensions, AWindowRegistersAtMostEightShortcutsAndHearsWhyOneIsRefused) {
  Builder builder;
  builder.plugin(global_shortcut_extension());
  HeadlessApp app(std::move(builder), test_context());
  auto& backend = app.backend();
  ASSERT_EQ(wait(backend.invoke("main", "plugin:webview|create_webview_window",
                                Json{{"options", {{"label", "integrated-board"}}}}))
                .kind,
            Answer::Kind::json);
  auto shortcut = [](int n) { return Json{{"shortcut", "Ctrl+F" + std::to_string(n)}}; };
  for (int n = 1; n <= 8; ++n)
    EXPECT_EQ(wait(backend.invoke("main", "plugin:global-shortcut|register", shortcut(n))).kind, Answer::Kind::json);
  Answer ninth = wait(backend.invoke("main", "plugin:global-shortcut|register", shortcut(9)));
  EXPECT_EQ(ninth.kind, Answer::Kind::error);
  EXPECT_EQ(ninth.error, "a window registers at most 8 shortcuts");
  EXPECT_EQ(wait(backend.invoke("main", "plugin:global-shortcut|is_registered", shortcut(9))).json, false);
  // Another window has its own allowance, and an unregistered one frees a place.
  EXPECT_EQ(wait(backend.invoke("integrated-board", "plugin:global-shortcut|register", shortcut(9))).kind,
            Answer::Kind::json);
  EXPECT_EQ(wait(backend.invoke("main", "plugin:global-shortcut|unregister", shortcut(1))).kind, Answer::Kind::json);
  EXPECT_EQ(wait(backend.invoke("main", "plugin:global-shortcut|register", shortcut(10))).kind, Answer::Kind::json);
  EXPECT_EQ(backend.grabbed_shortcuts().size(), 9u);
}

TEST(Extensions, AutostartWritesAndRemovesTheXdgEntry) {
  auto folder = std::filesystem::temp_directory_path() / ("ombrelute-autostart-" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder);
  ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
  Builder builder;
  builder.plugin(autostart_extension("Ombrelute"));
  HeadlessApp app(std::move(builder), test_context());
  auto& backend = app.backend();
  EXPECT_EQ(wait(backend.invoke("main", "plugin:autostart|is_enabled")).json, false);
  EXPECT_EQ(wait(backend.invoke("main", "plugin:autostart|enable")).kind, Answer::Kind::json);
  EXPECT_EQ(wait(backend.invoke("main", "plugin:autostart|is_enabled")).json, true);
  std::ifstream entry(folder / "autostart" / "Ombrelute.desktop");
  std::string text((std::istreambuf_iterator<char>(entry)), {});
  EXPECT_THAT(text, testing::HasSubstr("Name=Ombrelute\n"));
  EXPECT_THAT(text, testing::HasSubstr("Exec=\""));
  EXPECT_EQ(wait(backend.invoke("main", "plugin:autostart|disable")).kind, Answer::Kind::json);
  EXPECT_EQ(wait(backend.invoke("main", "plugin:autostart|is_enabled")).json, false);
  std::filesystem::remove_all(folder);
}

// A power loss before any step of enabling launch at login, followed by a restart, leaves the
// entry as it was (an older entry, or none with its folders) or whole and new, never torn; the
// enable answers an error whenever the crash cut it short.
TEST(Extensions, AutostartEntryIsAllOldOrAllNewAfterACrashAtEveryStep) {
  ::setenv("XDG_CONFIG_HOME", "/config", 1);
  const std::filesystem::path entry = "/config/autostart/Ombrelute.desktop";
  auto enable = [](file_system::MemoryFileSystem& fs) {
    Builder builder;
    builder.plugin(autostart_extension("Ombrelute", fs));
    HeadlessApp app(std::move(builder), test_context());
    return wait(app.backend().invoke("main", "plugin:autostart|enable"));
  };
  for (std::optional<std::string> old : {std::optional<std::string>("[Desktop Entry]\nName=Old\n"),
                                         std::optional<std::string>()}) {
    SCOPED_TRACE(old ? "over an older entry" : "without an entry or its folders");
    file_system::MemoryFileSystem clean;
    if (old) clean.add_file(entry, *old);
    ASSERT_EQ(enable(clean).kind, Answer::Kind::json);
    const std::string whole_new = clean.file(entry).value();
    ASSERT_THAT(whole_new, testing::HasSubstr("X-GNOME-Autostart-enabled=true\n"));
    const int steps = clean.changing_calls();
    ASSERT_EQ(steps, old ? 6 : 10);  // the atomic write; without the folders, also two made and synced

    for (int crash_at = 1; crash_at <= steps + 1; ++crash_at) {
      SCOPED_TRACE(crash_at);
      file_system::MemoryFileSystem fs;
      if (old) fs.add_file(entry, *old);
      fs.crash_before(crash_at);
      Answer answer = enable(fs);
      const bool crashed = fs.crashed();
      fs.restart();
      std::optional<std::string> kept = fs.file(entry);
      if (crashed) {
        EXPECT_EQ(answer.kind, Answer::Kind::error);
        EXPECT_EQ(answer.error, "failed to write the autostart entry");
        EXPECT_TRUE(kept == old || kept == whole_new) << kept.value_or("(none)");
      } else {
        EXPECT_EQ(answer.kind, Answer::Kind::json);
        EXPECT_EQ(kept, whole_new);
      }
    }
  }
}

TEST(Extensions, AutostartExecLineQuotesEveryFieldCodeAndShellCharacter) {
  struct Case {
    const char* path;
    const char* exec;
  };
  const Case cases[] = {
      {"/usr/bin/ombrelute", R"("/usr/bin/ombrelute")"},
      {"/opt/100%/ombrelute", R"("/opt/100%%/ombrelute")"},
      {"/home/a b/%f", R"("/home/a b/%%f")"},
      {"/x/\"$`\\y", R"("/x/\"\$\`\\y")"},
  };
  for (const auto& c : cases) EXPECT_EQ(desktop_exec_quoted(c.path), c.exec) << c.path;
}

TEST(MainThread, BackEndCallsFromAnotherThreadEndTheTestAndHandleCallsAreCarriedOver) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  HeadlessApp app(Builder(), test_context());
  // The test's own thread is not the loop's: the handle carries the queries over.
  EXPECT_EQ(app.handle().available_monitors().size(), 1u);
  EXPECT_TRUE(app.handle().primary_monitor().has_value());
  EXPECT_TRUE(app.handle().cursor_position().ok());
  EXPECT_TRUE(app.handle().create_tray(TrayIconSpec{"t", "tip", {}, {}, true}, nullptr, nullptr).ok());
  EXPECT_DEATH((void)app.backend().monitors(), "monitors called from a thread other than the main thread");
  EXPECT_DEATH((void)app.backend().cursor_position(), "cursor_position called from a thread other than the main");
}

TEST(Windows, ACloseRequestClosesTheWindowUnlessAHandlerPreventsIt) {
  Builder builder;
  builder.on_window_event([](const AppHandle&, Window& window, const WindowEvent& event) {
    if (event.kind == WindowEventKind::close_requested && window.label() == "kept") event.prevent_close();
  });
  HeadlessApp app(std::move(builder), test_context());
  for (const char* label : {"kept", "closed"}) {
    WindowConfig config;
    config.label = label;
    ASSERT_TRUE(app.handle().create_window(config).ok());
    ASSERT_TRUE(app.handle().get_window(label)->close().ok());
  }
  app.backend().drain();
  app.backend().drain();
  EXPECT_NE(app.handle().get_window("kept"), nullptr);
  EXPECT_FALSE(app.backend().window("kept")->snapshot().destroyed);
  EXPECT_EQ(app.handle().get_window("closed"), nullptr);
  EXPECT_TRUE(app.backend().window("closed")->snapshot().destroyed);
}

// A window is shown only when asked to show: the focus given to a hidden window waits for its show.
TEST(Windows, FocusingAHiddenWindowNeitherShowsNorFocusesIt) {
  auto focus_events = std::make_shared<std::atomic<int>>(0);
  Builder builder;
  builder.on_window_event([focus_events](const AppHandle&, Window&, const WindowEvent& event) {
    if (event.kind == WindowEventKind::focused && event.focused) ++*focus_events;
  });
  HeadlessApp app(std::move(builder), test_context());
  WindowConfig config;
  config.label = "hidden";
  config.visible = false;
  ASSERT_TRUE(app.handle().create_window(config).ok());
  auto window = app.handle().get_window("hidden");

  ASSERT_TRUE(window->set_focus().ok());
  app.backend().drain();
  EXPECT_FALSE(app.backend().window("hidden")->snapshot().visible);
  EXPECT_FALSE(app.backend().window("hidden")->snapshot().focused);
  EXPECT_EQ(*focus_events, 0);

  ASSERT_TRUE(window->show().ok());
  ASSERT_TRUE(window->set_focus().ok());
  app.backend().drain();
  EXPECT_TRUE(app.backend().window("hidden")->snapshot().focused);
  EXPECT_EQ(*focus_events, 1);
}

// Closed, the panel lets the mouse through everywhere except on its handle: the window system
// routes the clicks by the kept rectangle, whose right and bottom borders lie outside it.
TEST(Windows, IgnoringTheCursorExceptOnARectangleKeepsTheMouseOnlyThere) {
  HeadlessApp app(Builder(), test_context());
  auto& backend = app.backend();
  const char* op = "plugin:window|set_ignore_cursor_events";
  const Json handle = Json{{"left", 494}, {"top", 501}, {"width", 48}, {"height", 198}};
  ASSERT_EQ(wait(backend.invoke("main", op, Json{{"value", true}, {"except", handle}})).json, nullptr);

  struct Point {
    const char* name;
    PhysicalPosition point;
    bool taken;
  };
  const Point points[] = {
      {"top-left corner", {494, 501}, true},
      {"last pixel inside", {494 + 47, 501 + 197}, true},
      {"right border", {494 + 48, 600}, false},
      {"bottom border", {500, 501 + 198}, false},
      {"left of it", {493, 600}, false},
      {"above it", {500, 500}, false},
      {"the strip far from it", {100, 100}, false},
  };
  auto state = backend.window("main")->snapshot();
  for (const auto& p : points) {
    SCOPED_TRACE(p.name);
    EXPECT_EQ(state.takes_mouse_at(p.point), p.taken);
  }

  // The plain switch replaces the rectangle either way; a rectangle with "off" is no exception.
  ASSERT_EQ(wait(backend.invoke("main", op, Json{{"value", true}})).json, nullptr);
  EXPECT_FALSE(backend.window("main")->snapshot().takes_mouse_at({500, 600}));
  ASSERT_EQ(wait(backend.invoke("main", op, Json{{"value", false}, {"except", handle}})).json, nullptr);
  EXPECT_TRUE(backend.window("main")->snapshot().takes_mouse_at({100, 100}));
  ASSERT_EQ(wait(backend.invoke("main", op, Json{{"value", true}, {"except", nullptr}})).json, nullptr);
  EXPECT_FALSE(backend.window("main")->snapshot().takes_mouse_at({500, 600}));
  ASSERT_EQ(wait(backend.invoke("main", op, Json{{"value", true}, {"except", handle}})).json, nullptr);
  ASSERT_EQ(wait(backend.invoke("main", op, Json{{"value", false}})).json, nullptr);
  EXPECT_TRUE(backend.window("main")->snapshot().takes_mouse_at({100, 100}));
  EXPECT_FALSE(backend.window("main")->snapshot().cursor_kept_on.has_value());
}

// What a page sends can make a command fail, never end the process.
TEST(PageInput, AnAddressOfAnyLengthIsMatchedWithoutRunningOutOfStack) {
  Builder builder;
  builder.plugin(opener_extension());
  HeadlessApp app(std::move(builder), test_context());
  const std::string long_address = "https://example.com/" + std::string(100 * 1024, 'a');
  EXPECT_EQ(wait(app.backend().invoke("main", "plugin:opener|open_url", Json{{"url", long_address}})).kind,
            Answer::Kind::json);
  EXPECT_EQ(app.backend().opened_uris().size(), 1u);
}

TEST(PageInput, ABodyNestedTooDeeplyIsRefusedWithItsReason) {
  std::atomic<bool> release{true}, off_task{false};
  HeadlessApp app(dispatcher_builder(release, off_task), test_context());
  std::string deep(200000, '[');
  deep += std::string(200000, ']');
  std::string body = "{\"a\":" + deep + "}";
  Answer answer = wait(app.backend().invoke_raw("main", "echo", std::vector<std::uint8_t>(body.begin(), body.end()),
                                                {{"Content-Type", "application/json"}}));
  EXPECT_EQ(answer.kind, Answer::Kind::error);
  EXPECT_EQ(answer.error, "nesting deeper than 512 levels");
}

TEST(PageInput, AKeptRectangleOfTheWrongShapeAnswersTheArgumentErrorAndChangesNothing) {
  HeadlessApp app(Builder(), test_context());
  auto& backend = app.backend();
  const char* op = "plugin:window|set_ignore_cursor_events";
  const std::string prefix = "invalid args `except` for command `plugin:window|set_ignore_cursor_events`: ";
  struct Case {
    Json except;
    std::string error;
  };
  const Case cases[] = {
      {"handle", "invalid type: string \"handle\", expected struct WindowRect"},
      {Json{{"left", 1}, {"top", 2}, {"width", 3}}, "missing field `height`"},
      {Json{{"left", 1}, {"top", 2}, {"width", -3}, {"height", 4}}, "field `width`: -3 is out of range"},
      {Json{{"left", 3000000000LL}, {"top", 2}, {"width", 3}, {"height", 4}},
       "field `left`: 3000000000 is out of range"},
      {Json{{"left", 1}, {"top", 2.5}, {"width", 3}, {"height", 4}},
       "field `top`: invalid type: floating point `2.5`, expected i64"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.except.dump());
    EXPECT_EQ(wait(backend.invoke("main", op, Json{{"value", true}, {"except", c.except}})).error, prefix + c.error);
  }
  EXPECT_EQ(backend.window("main")->calls(), std::vector<std::string>{});
  EXPECT_TRUE(backend.window("main")->snapshot().takes_mouse_at({0, 0}));
}

TEST(PageInput, WindowOptionsOfTheWrongTypeAnswerTheArgumentErrorAndCreateNothing) {
  HeadlessApp app(Builder(), test_context());
  struct Case {
    Json options;
    const char* error;
  };
  const Case cases[] = {
      {Json{{"label", "w1"}, {"width", "wide"}},
       "invalid args `width` for command `plugin:webview|create_webview_window`: invalid type: string \"wide\", "
       "expected f64"},
      {Json{{"label", "w2"}, {"visible", 1}},
       "invalid args `visible` for command `plugin:webview|create_webview_window`: invalid type: integer `1`, "
       "expected a boolean"},
      {Json{{"label", "w3"}, {"url", Json::array()}},
       "invalid args `url` for command `plugin:webview|create_webview_window`: invalid type: sequence, expected a "
       "string"},
      {Json{{"label", 5}},
       "invalid args `label` for command `plugin:webview|create_webview_window`: invalid type: integer `5`, "
       "expected a string"},
      {Json::object(), "command plugin:webview|create_webview_window missing required key label"},
  };
  for (const auto& c : cases) {
    Answer answer = wait(app.backend().invoke("main", "plugin:webview|create_webview_window", Json{{"options", c.options}}));
    EXPECT_EQ(answer.kind, Answer::Kind::error) << c.options.dump();
    EXPECT_EQ(answer.error, c.error);
  }
  EXPECT_EQ(app.handle().windows().size(), 1u);  // only "main"
}

TEST(PageInput, ABodyLargerThanTheCommandTakesIsRefused) {
  std::atomic<bool> release{true}, off_task{false};
  Builder builder = dispatcher_builder(release, off_task);
  builder.command_body_limits("bytes", {1024, 1024});
  HeadlessApp app(std::move(builder), test_context());
  struct Case {
    const char* command;
    std::size_t size;
    const char* error;  // null: taken
  };
  const Case cases[] = {
      {"bytes", 1024, nullptr},
      {"bytes", 1025, "the request body of bytes is larger than 1024 bytes"},
      {"echo", kCommandBodyLimit + 1, "the request body of echo is larger than 20971520 bytes"},
  };
  for (const auto& c : cases) {
    Answer answer = wait(app.backend().invoke_raw("main", c.command, std::vector<std::uint8_t>(c.size, '7'),
                                                  {{"Content-Type", "application/octet-stream"}}));
    if (c.error) {
      EXPECT_EQ(answer.error, c.error) << c.command;
    } else {
      EXPECT_EQ(answer.kind, Answer::Kind::json) << c.command;
    }
  }
}

TEST(ByteBudget, SharesHoldTheirBytesUntilTheyGoAway) {
  ByteBudget budget(100);
  auto first = budget.take(60);
  ASSERT_TRUE(first);
  EXPECT_FALSE(budget.take(41));
  auto second = budget.take(40);
  ASSERT_TRUE(second);
  EXPECT_EQ(budget.held(), 100u);
  EXPECT_FALSE(second->grow(1));
  EXPECT_EQ(second->bytes(), 40u);
  first.reset();
  EXPECT_EQ(budget.held(), 40u);
  EXPECT_TRUE(second->grow(60));
  EXPECT_FALSE(budget.take(1));
  second.reset();
  EXPECT_EQ(budget.held(), 0u);
  EXPECT_TRUE(budget.take(100));
}

TEST(Responder, AKeepingResponderLetsGoOfWhatItKeepsOnceAnswered) {
  for (bool answer : {true, false}) {
    std::vector<Answer> answers;
    auto kept = std::make_shared<int>(1);
    std::weak_ptr<int> watch = kept;
    {
      Responder outer([&answers](Answer a) { answers.push_back(std::move(a)); });
      Responder inner = outer.keeping(std::move(kept));
      if (answer) {
        EXPECT_TRUE(inner.resolve(Json(7)));
        EXPECT_TRUE(watch.expired());
        EXPECT_TRUE(outer.answered());
      }
    }
    EXPECT_TRUE(watch.expired());
    ASSERT_EQ(answers.size(), 1u);
    if (answer) {
      EXPECT_EQ(answers[0].json, 7);
    } else {
      EXPECT_EQ(answers[0].error, Responder::kDroppedAnswer);
    }
  }
}

// A program whose command handler keeps every request unanswered, as commands in progress do.
struct HoldingApp {
  std::mutex mutex;
  std::vector<Responder> held;  // under `mutex`
  std::unique_ptr<HeadlessApp> app;

  HoldingApp() {
    Builder builder;
    builder.invoke_handler([this](const AppHandle&, CommandRequest& request) {
      std::lock_guard lock(mutex);
      held.push_back(request.responder);
      return true;
    });
    app = std::make_unique<HeadlessApp>(std::move(builder), test_context());
  }
  ~HoldingApp() {
    std::lock_guard lock(mutex);
    held.clear();
  }
};

// Commands that have not answered hold their bodies; together they hold at most the budget, and a
// body past it is answered "busy" at once. Answering (or dropping) a request gives its bytes back.
TEST(PageInput, CommandsInProgressHoldAtMostTheByteBudgetBetweenThem) {
  HoldingApp holding;
  auto& app = *holding.app;
  auto& mutex = holding.mutex;
  auto& held = holding.held;
  const std::size_t big = 20 * 1024 * 1024;
  std::size_t sent = 0;
  auto send = [&](std::size_t size, const char* type) {
    ++sent;
    std::vector<std::uint8_t> body(size, '1');
    return app.backend().invoke_raw("main", "hold", std::move(body), {{"Content-Type", type}});
  };
  // The requests sent so far that have reached the handler.
  auto pending = [&] {
    app.backend().wait_for_bodies(sent);
    app.backend().drain();
    std::lock_guard lock(mutex);
    return held.size();
  };
  const std::string busy =
      "busy: the commands in progress already hold 67108864 bytes of request bodies; the request body of hold was not "
      "read (try again once they have answered)";

  std::vector<std::future<Answer>> answers;
  for (int i = 0; i < 3; ++i) answers.push_back(send(big, "application/octet-stream"));
  EXPECT_EQ(pending(), 3u);
  Answer refused = wait(send(big, "application/octet-stream"));
  EXPECT_EQ(refused.error, busy);
  EXPECT_EQ(pending(), 3u);
  // What is left of the budget still takes a small body, JSON included.
  answers.push_back(send(1, "application/json"));
  EXPECT_EQ(pending(), 4u);
  EXPECT_EQ(wait(send(kCommandBodiesInFlightLimit - 3 * big, "application/octet-stream")).error, busy);

  // One answer gives its body's bytes back.
  {
    std::lock_guard lock(mutex);
    held[0].resolve(Json(nullptr));
  }
  EXPECT_EQ(wait(std::move(answers[0])).kind, Answer::Kind::json);
  answers.push_back(send(big, "application/octet-stream"));
  EXPECT_EQ(pending(), 5u);
  EXPECT_EQ(wait(send(big, "application/octet-stream")).error, busy);

  // Requests dropped unanswered give theirs back too.
  {
    std::lock_guard lock(mutex);
    held.clear();
  }
  for (std::size_t i = 1; i < answers.size(); ++i)
    EXPECT_EQ(wait(std::move(answers[i])).error, Responder::kDroppedAnswer);
  for (int i = 0; i < 3; ++i) answers.push_back(send(big, "application/octet-stream"));
  EXPECT_EQ(pending(), 3u);
}

// The web view sends bodies without a length. A pending command holds what its body became, before
// and after it is read, not a whole piece taken ahead: a thousand small calls waiting behind large
// ones fit beside them, where a piece each would have filled the budget.
TEST(PageInput, APendingCommandHoldsWhatItsBodyBecameNotThePieceTakenAhead) {
  HoldingApp holding;
  auto& app = *holding.app;
  auto& mutex = holding.mutex;
  auto& held = holding.held;
  const std::size_t large = 18 * 1024 * 1024;
  std::vector<std::future<Answer>> answers;
  for (int i = 0; i < 3; ++i)
    answers.push_back(app.backend().invoke_raw("main", "large", std::vector<std::uint8_t>(large, 'x'),
                                               {{"Content-Type", "application/octet-stream"}}));
  for (int i = 0; i < 600; ++i) answers.push_back(app.backend().invoke("main", "small", {{"n", i}}));
  for (int i = 0; i < 600; ++i)
    answers.push_back(app.backend().invoke_raw("main", "small", std::vector<std::uint8_t>(4, 't'), {{"Content-Type", "text/plain"}}));
  app.backend().wait_for_bodies(answers.size());
  app.backend().drain();
  {
    std::lock_guard lock(mutex);
    EXPECT_EQ(held.size(), answers.size());
  }
  std::vector<std::string> refused;
  for (auto& answer : answers)
    if (answer.wait_for(0s) == std::future_status::ready) refused.push_back(answer.get().error);
  EXPECT_EQ(refused.size(), 0u) << refused.front();
  // The room left is still there for another body.
  auto more = app.backend().invoke_raw("main", "more", std::vector<std::uint8_t>(8 * 1024 * 1024, 'y'),
                                       {{"Content-Type", "application/octet-stream"}});
  app.backend().wait_for_bodies(answers.size() + 1);
  app.backend().drain();
  EXPECT_EQ(more.wait_for(0s), std::future_status::timeout);
}

// A window's commands reach their handler in the order the window sent them, however long each
// body takes to read: the page's tiny notices sent after a large body wait for it, and a body
// refused once read lets the ones behind it through. Another window's commands do not wait.
TEST(PageInput, AWindowsCommandsReachTheirHandlerInTheOrderSent) {
  struct Case {
    const char* first;
    std::vector<std::uint8_t> body;
    const char* content_type;
    bool refused;  // once read: the first command answers its error and never arrives
  };
  const std::string broken = "{\"lines\":";
  const Case cases[] = {
      {"big", std::vector<std::uint8_t>(900 * 1024, 'x'), "application/octet-stream", false},
      {"unreadable", std::vector<std::uint8_t>(broken.begin(), broken.end()), "application/json", true},
  };
  for (const auto& c : cases) {
    std::mutex mutex;
    std::vector<std::string> arrived;
    Builder builder;
    builder.invoke_handler([&](const AppHandle&, CommandRequest& request) {
      std::lock_guard lock(mutex);
      arrived.push_back(request.window_label + " " + request.name);
      request.responder.resolve(nullptr);
      return true;
    });
    HeadlessApp app(std::move(builder), test_context());
    auto& backend = app.backend();
    auto arrived_so_far = [&] {
      backend.drain();
      std::lock_guard lock(mutex);
      return arrived;
    };

    backend.hold_body_reads([&c](const std::string& command, std::size_t) { return command == c.first; });
    auto first = backend.invoke_raw("main", c.first, c.body, {{"Content-Type", c.content_type}});
    std::vector<std::future<Answer>> notices;
    for (const char* name : {"notice-1", "notice-2", "notice-3"}) notices.push_back(backend.invoke("main", name));
    auto other = backend.invoke("integrated-board", "other-window");
    // Everything but the held body has been read and handed to the main thread, and the other
    // window's command answered.
    backend.wait_for_bodies(4);
    EXPECT_EQ(wait(std::move(other)).kind, Answer::Kind::json);
    EXPECT_THAT(arrived_so_far(), testing::ElementsAre("integrated-board other-window")) << c.first;

    backend.release_body_reads();
    Answer answer = wait(std::move(first));
    for (auto& notice : notices) EXPECT_EQ(wait(std::move(notice)).kind, Answer::Kind::json);
    std::vector<std::string> expected{"integrated-board other-window"};
    if (c.refused) {
      EXPECT_EQ(answer.kind, Answer::Kind::error);
    } else {
      expected.push_back(std::string("main ") + c.first);
    }
    for (const char* name : {"notice-1", "notice-2", "notice-3"}) expected.push_back(std::string("main ") + name);
    EXPECT_EQ(arrived_so_far(), expected) << c.first;
  }
}

std::vector<std::uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

std::string repeated_text(const std::string& piece, std::size_t count) {
  std::string text;
  text.reserve(piece.size() * count);
  for (std::size_t i = 0; i < count; ++i) text += piece;
  return text;
}

// A JSON body counts against the budget for what it becomes once read, not for its text: "0,"
// is two bytes of text and 16 of memory, "[]," three and more than 50. A body that alone would
// pass the budget is refused as too large; one that finds the rest held, as busy. What a read
// body holds stays counted, its text no longer.
TEST(PageInput, AJsonBodyCountsWhatItBecomesOnceRead) {
  const std::size_t mib = 1024 * 1024;
  struct Case {
    const char* what;
    std::string text;
    std::size_t budget;
    std::size_t held_elsewhere;
    std::string error;  // empty: read
  };
  const std::string one_mib_text = "{\"data\":\"" + std::string(mib, 'd') + "\"}";
  const Case cases[] = {
      {"zeros worth 32 times their text", "[" + repeated_text("0,", 100'000) + "0]", 1 * mib, 0,
       "the request body of put would hold more than 1048576 bytes once read"},
      {"empty arrays in a perf_log body", "{\"lines\":[" + repeated_text("[],", 999'990) + "[]],\"visible\":true}",
       kCommandBodiesInFlightLimit, 0, "the request body of put would hold more than 67108864 bytes once read"},
      {"a million and one numbers", "[" + repeated_text("0,", kJsonValueLimit) + "0]", kCommandBodiesInFlightLimit, 0,
       "more than 1000000 plain values"},
      {"a text within the budget", one_mib_text, 4 * mib, 0, ""},
      {"a text with the budget held elsewhere", one_mib_text, 4 * mib, 3 * mib,
       "busy: the commands in progress already hold 4194304 bytes of request bodies; the request body of put was not "
       "read (try again once they have answered)"},
  };
  for (const auto& c : cases) {
    ByteBudget budget(c.budget);
    auto elsewhere = budget.take(c.held_elsewhere);
    auto share = budget.take(std::min(c.text.size(), c.budget - c.held_elsewhere));
    ASSERT_TRUE(share) << c.what;
    auto payload = command_payload("put", RawBody{bytes_of(c.text), {{"Content-Type", "application/json"}}},
                                   BodyLimits{}, *share);
    if (c.error.empty()) {
      ASSERT_TRUE(payload.ok()) << c.what << ": " << payload.error();
      // The text's megabyte has gone; the value's megabyte and a little more stay counted.
      EXPECT_GT(share->bytes(), mib) << c.what;
      EXPECT_LT(share->bytes(), mib + 4096) << c.what;
    } else {
      ASSERT_FALSE(payload.ok()) << c.what;
      EXPECT_EQ(payload.error(), c.error) << c.what;
    }
    share.reset();
    elsewhere.reset();
    EXPECT_EQ(budget.held(), 0u) << c.what;
  }
}

// What a read needed only while it read goes back once the value is read: the spare room of the
// vectors its arrays and objects grew in, beyond what each keeps, and the copy made to replace lone
// surrogates. The share then holds what the value holds, not half as much again or twice.
TEST(PageInput, AReadBodyKeepsNoChargeForWhatItNeededOnlyWhileReading) {
  struct Case {
    const char* what;
    std::string text;
    std::function<std::size_t(const Json&)> holds;  // the bytes the value itself holds, near enough
  };
  std::string keys;
  for (int i = 0; i < 5'000; ++i) keys += "\"k" + std::to_string(i) + "\":null,";
  keys.pop_back();
  const std::size_t mib = 1024 * 1024;
  const Case cases[] = {
      {"an array of a hundred thousand zeros", "[" + repeated_text("0,", 100'000) + "0]",
       [](const Json& value) { return value.get_ref<const Json::array_t&>().capacity() * sizeof(Json); }},
      {"an object of five thousand members", "{" + keys + "}",
       [](const Json& value) { return value.size() * sizeof(Json::object_t::value_type); }},
      {"a string with lone surrogates", "[\"" + repeated_text("\\ud800abcdefgh", mib / 8) + "\"]",
       [](const Json& value) { return value[0].get_ref<const std::string&>().size(); }},
  };
  for (const auto& c : cases) {
    ByteBudget budget(kCommandBodiesInFlightLimit);
    auto share = budget.take(c.text.size());
    auto payload = command_payload("put", RawBody{bytes_of(c.text), {{"Content-Type", "application/json"}}},
                                   BodyLimits{}, *share);
    ASSERT_TRUE(payload.ok()) << c.what << ": " << payload.error();
    std::size_t holds = c.holds(std::get<Json>(payload.value()));
    EXPECT_GE(share->bytes(), holds) << c.what;
    EXPECT_LE(share->bytes(), holds + holds / 20 + 4096) << c.what;
  }
}

// Room reserved in a budget is given in the order asked, as soon as the shares held leave it: at
// once when there is room, otherwise when a share goes away. A reservation larger than the whole
// budget waits for all of it.
TEST(ByteBudget, ReservationsWaitForRoomInTheOrderAsked) {
  ByteBudget budget(100);
  std::vector<std::pair<int, std::shared_ptr<ByteBudget::Share>>> started;
  auto reserve = [&](int id, std::size_t bytes) {
    budget.reserve(bytes, [&started, id](std::shared_ptr<ByteBudget::Share> share) { started.emplace_back(id, share); });
  };
  auto started_ids = [&] {
    std::vector<int> ids;
    for (const auto& [id, share] : started) ids.push_back(id);
    return ids;
  };
  auto let_go = [&](int id) {
    for (auto& [held_id, share] : started)
      if (held_id == id) share.reset();
  };

  reserve(1, 60);
  reserve(2, 50);   // no room: waits
  reserve(3, 10);   // room, but behind 2: waits its turn
  reserve(4, 500);  // more than the budget: waits for all of it
  EXPECT_THAT(started_ids(), testing::ElementsAre(1));
  EXPECT_EQ(budget.waiting(), 3u);
  let_go(1);
  EXPECT_THAT(started_ids(), testing::ElementsAre(1, 2, 3));
  EXPECT_EQ(budget.held(), 60u);
  let_go(2);
  let_go(3);
  EXPECT_THAT(started_ids(), testing::ElementsAre(1, 2, 3, 4));
  EXPECT_EQ(budget.held(), 100u);
  let_go(4);
  EXPECT_EQ(budget.held(), 0u);

  // Reservations still waiting when the loop ends are let go unstarted.
  auto blocker = budget.take(100);
  reserve(5, 1);
  budget.drop_waiting();
  blocker.reset();
  EXPECT_THAT(started_ids(), testing::ElementsAre(1, 2, 3, 4));
}

// A reservation whose page has gone by its turn is let go unstarted, and what it would have taken
// goes to the ones behind it: a reloaded page's first read waits only for what is already running.
TEST(ByteBudget, AReservationOfAPageThatHasGoneIsLetGoUnstarted) {
  ByteBudget budget(100);
  auto old_page = std::make_shared<PageLife>();
  auto new_page = std::make_shared<PageLife>();
  std::vector<std::pair<int, std::shared_ptr<ByteBudget::Share>>> started;
  int let_go = 0;
  // Counts the reservations let go unstarted: their work goes away with them.
  struct Outcome {
    int& let_go;
    bool started = false;
    ~Outcome() { let_go += started ? 0 : 1; }
  };
  auto reserve = [&](int id, std::size_t bytes, std::shared_ptr<PageLife> page) {
    auto outcome = std::shared_ptr<Outcome>(new Outcome{let_go});
    budget.reserve(
        bytes,
        [&started, id, outcome](std::shared_ptr<ByteBudget::Share> share) {
          outcome->started = true;
          started.emplace_back(id, share);
        },
        std::move(page));
  };
  reserve(1, 80, old_page);
  for (int id = 2; id <= 5; ++id) reserve(id, 80, old_page);
  EXPECT_EQ(budget.waiting(), 4u);
  old_page->end();
  reserve(6, 80, new_page);
  reserve(7, 10, old_page);  // sent once the page had gone: never waits
  started[0].second.reset();
  ASSERT_EQ(started.size(), 2u);
  EXPECT_EQ(started[1].first, 6);
  EXPECT_EQ(budget.waiting(), 0u);
  EXPECT_EQ(budget.held(), 80u);
  EXPECT_EQ(let_go, 5);
}

// A holding responder hands its share on with the answer, which keeps it until the page has taken
// the answer; one dropped unanswered lets it go at once.
TEST(Responder, AHoldingResponderHandsItsShareOnWithTheAnswer) {
  ByteBudget budget(100);
  std::vector<Answer> answers;
  Responder outer([&answers](Answer a) { answers.push_back(std::move(a)); });
  outer.holding(budget.take(40)).resolve(Json("answer"));
  EXPECT_EQ(budget.held(), 40u);
  answers.clear();
  EXPECT_EQ(budget.held(), 0u);
  { Responder dropped = Responder([](Answer) {}).holding(budget.take(30)); }
  EXPECT_EQ(budget.held(), 0u);
}

// Work runs in the order its turns were taken, whatever order it becomes ready in; a turn let go
// unused lets the ones behind it through, and work that keeps its turn holds them until it ends.
TEST(Turns, WorkRunsInTheOrderOfItsTurns) {
  Turns turns;
  std::vector<std::string> ran;
  std::optional<Turns::Turn> kept;
  auto first = turns.take();
  auto second = turns.take();
  auto unused = turns.take();
  auto fourth = turns.take();
  auto fifth = turns.take();

  Turns::when_due(std::move(fourth), [&](Turns::Turn turn) {
    ran.push_back("fourth");
    kept = std::move(turn);
  });
  Turns::when_due(std::move(fifth), [&](Turns::Turn) { ran.push_back("fifth"); });
  Turns::when_due(std::move(second), [&](Turns::Turn) { ran.push_back("second"); });
  EXPECT_TRUE(ran.empty());
  Turns::when_due(std::move(first), [&](Turns::Turn) { ran.push_back("first"); });
  EXPECT_THAT(ran, testing::ElementsAre("first", "second"));
  { auto gone = std::move(unused); }
  EXPECT_THAT(ran, testing::ElementsAre("first", "second", "fourth"));
  kept.reset();
  EXPECT_THAT(ran, testing::ElementsAre("first", "second", "fourth", "fifth"));

  // Many turns waiting behind one are handed out one after the other, without recursion.
  auto head = turns.take();
  std::size_t count = 0;
  for (int i = 0; i < 100'000; ++i) Turns::when_due(turns.take(), [&](Turns::Turn) { ++count; });
  EXPECT_EQ(count, 0u);
  { auto gone = std::move(head); }
  EXPECT_EQ(count, 100'000u);
}

TEST(PageInput, EveryNameThatIsNoCommandAnswersNotFoundWithTheName) {
  HeadlessApp app(Builder().invoke_handler([](const AppHandle&, CommandRequest&) { return false; }), test_context());
  for (const char* name : {"", "nothing", "plugin:window|nothing", "plugin:nothing|x"}) {
    Answer answer = wait(app.backend().invoke("main", name));
    EXPECT_EQ(answer.error, "Command " + std::string(name) + " not found") << name;
  }
}

}  // namespace
}  // namespace shell
