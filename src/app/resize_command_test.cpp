// Proves `resize_ombrelute` through the dispatcher: every payload shape and fault answers its
// exact text and changes nothing when refused; widths are held to 280..600 CSS pixels; the panel
// re-docks on the chosen monitor (fractional scales, an unplugged target falling back to the
// primary); a minimized panel is restored by the guard instead of being resized.

#include "app/resize_command.h"

#include <chrono>
#include <limits>

#include <gtest/gtest.h>

#include "app/dispatcher.h"
#include "perf_diag/log_test_support.h"
#include "shell/headless/headless_app.h"
#include "window_guard/window_guard.h"

namespace app {
namespace {

using namespace std::chrono_literals;
using shell::Json;
using shell::headless::HeadlessApp;
using shell::headless::HeadlessBackend;

// Every refused payload answers this prefix followed by the reader's own text.
constexpr char kPrefix[] = "invalid args `payload` for command `resize_ombrelute`: ";

// Builds a headless app with the real dispatcher and two monitors. The fixture keeps its own
// WindowGuardState so the tests can read what the command stored.
class ResizeCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    shell::Builder builder;
    builder.invoke_handler(dispatch_command).setup([this](const shell::AppHandle& app) {
      // The guard is created inside set-up and kept here, so the tests read the same instance the
      // command writes to.
      guard_ = std::make_shared<window_guard::WindowGuardState>();
      app.manage(guard_);
      return base::Result<void>();
    });
    app_ = std::make_unique<HeadlessApp>(std::move(builder), shell::headless::test_context(), nullptr,
                                         [this](HeadlessBackend& backend) { backend.set_monitors({primary_, right_}, 0); });
    // The main window is shown on the backend's main thread before any command runs.
    backend().on_main([&] { ASSERT_TRUE(backend().window("main")->show().ok()); });
  }

  HeadlessBackend& backend() { return app_->backend(); }
  shell::Answer resize(Json payload) {
    // The dispatcher expects the payload under the key "payload"; the answer is awaited for up to
    // five seconds.
    auto answer = backend().invoke("main", "resize_ombrelute", Json{{"payload", std::move(payload)}});
    EXPECT_EQ(answer.wait_for(5s), std::future_status::ready);
    return answer.get();
  }
  std::pair<shell::PhysicalPosition, shell::PhysicalSize> place() {
    auto state = backend().window("main")->snapshot();
    return {state.position, state.size};
  }
  // Reads the stored panel width and target monitor back from the guard.
  std::pair<std::uint32_t, std::optional<std::string>> stored() {
    return guard_->with_fields(
        [](window_guard::GuardFields& fields) { return std::make_pair(fields.panel_width, fields.target_monitor); });
  }

  const shell::Monitor primary_{"A", {0, 0}, {1920, 1080}, {0, 0}, {1920, 1040}, 1.0};
  const shell::Monitor right_{"B", {1920, 0}, {2560, 1440}, {1920, 0}, {2560, 1400}, 1.5};
  // The minimized test reads window-guard.log from this temporary folder.
  perf_diag::testing_support::TempLogFolder logs_;
  std::shared_ptr<window_guard::WindowGuardState> guard_;
  std::unique_ptr<HeadlessApp> app_;
};

TEST_F(ResizeCommandTest, RefusedPayloadsAnswerTheirTextAndChangeNothing) {
  struct Case {
    Json payload;
    std::string error;
  };
  const Case cases[] = {
      {Json::object(), "missing field `is_open`"},
      {Json{{"is_open", "yes"}}, "invalid type: string \"yes\", expected a boolean"},
      {Json{{"is_open", true}, {"sidebar_width", -1}}, "invalid value: integer `-1`, expected u32"},
      {Json{{"is_open", true}, {"sidebar_width", 4294967296ull}}, "invalid value: integer `4294967296`, expected u32"},
      {Json{{"is_open", true}, {"sidebar_width", 345.5}}, "invalid type: floating point `345.5`, expected u32"},
      {Json{{"is_open", true}, {"body_top", "top"}}, "invalid type: string \"top\", expected f64"},
      {Json{{"is_open", true}, {"target_monitor", 7}}, "invalid type: integer `7`, expected a string"},
      {Json{{"is_open", true}, {"is_pinned", 1}}, "invalid type: integer `1`, expected a boolean"},
      {Json::array({true, false, 400, 0, 800}), "invalid length 5, expected struct ResizeOmbrelutePayload with 6 elements"},
      {Json("wide"), "invalid type: string \"wide\", expected struct ResizeOmbrelutePayload"},
      {Json(nullptr), "invalid type: null, expected struct ResizeOmbrelutePayload"},
  };
  // Every refused case is checked against this single snapshot, so no refusal may move or resize
  // the window.
  auto before = place();
  for (const auto& c : cases) {
    auto answer = resize(c.payload);
    EXPECT_EQ(answer.error, kPrefix + c.error) << c.payload.dump();
  }
  EXPECT_EQ(place(), before);
  // 345 is the stored width when no payload has been accepted, the same value the no-window test
  // expects.
  EXPECT_EQ(stored(), (std::pair<std::uint32_t, std::optional<std::string>>{345, std::nullopt}));

  // With the "payload" key missing, the dispatcher refuses the call itself, so the text has no
  // argument prefix.
  auto missing = backend().invoke("main", "resize_ombrelute", Json::object()).get();
  EXPECT_EQ(missing.error, "command resize_ombrelute missing required key payload");
}

TEST_F(ResizeCommandTest, WidthsAreHeldToWhatThePageCanSetAndDockOnTheChosenMonitor) {
  const std::string right_id = "1920,0,2560,1440@1.5";
  struct Case {
    Json payload;
    std::uint32_t width;
    shell::PhysicalPosition position;
    shell::PhysicalSize size;
  };
  // On primary_ at scale 1, a width of 345 gives a window 361 pixels wide, 16 more than the width,
  // placed at x = 1920 - 361 = 1559 and spanning the full 1080 height.
  const Case cases[] = {
      {Json{{"is_open", true}}, 345, {1559, 0}, {361, 1080}},
      {Json{{"is_open", true}, {"sidebar_width", nullptr}, {"target_monitor", nullptr}}, 345, {1559, 0}, {361, 1080}},
      {Json{{"is_open", true}, {"sidebar_width", 0}}, 280, {1624, 0}, {296, 1080}},
      {Json{{"is_open", true}, {"sidebar_width", 100000}}, 600, {1304, 0}, {616, 1080}},
      {Json{{"is_open", true}, {"sidebar_width", std::numeric_limits<std::uint32_t>::max()}}, 600, {1304, 0}, {616, 1080}},
      {Json{{"is_open", true}, {"sidebar_width", 600}, {"target_monitor", right_id}, {"extra", 1}}, 600,
       {1920 + 2560 - 924, 0}, {924, 1440}},
      {Json::array({true, nullptr, 400, 12.5, 700, " primary "}), 400, {1504, 0}, {416, 1080}},
      {Json{{"is_open", true}, {"target_monitor", "5000,0,1920,1080@1"}}, 345, {1559, 0}, {361, 1080}},
  };
  for (const auto& c : cases) {
    auto answer = resize(c.payload);
    // A json answer means the command succeeded; its value is null.
    EXPECT_EQ(answer.kind, shell::Answer::Kind::json) << c.payload.dump() << ": " << answer.error;
    EXPECT_EQ(stored().first, c.width) << c.payload.dump();
    EXPECT_EQ(place(), std::make_pair(c.position, c.size)) << c.payload.dump();
  }
  // The unmatched target is stored exactly as it was sent.
  EXPECT_EQ(stored().second, "5000,0,1920,1080@1");
  auto last = guard_->with_fields([](window_guard::GuardFields& fields) { return fields.last_monitor_id; });
  // The remembered monitor is primary_'s id, because the last case fell back to it.
  EXPECT_EQ(last, "0,0,1920,1080@1");
}

TEST_F(ResizeCommandTest, MinimizedPanelIsRestoredAndReDockedByTheGuard) {
  auto main = backend().window("main");
  backend().on_main([&] {
    // The window is moved far off screen first, so the heal log records that position as "before".
    ASSERT_TRUE(main->set_position({-32000, -32000}).ok());
    ASSERT_TRUE(main->minimize().ok());
  });
  EXPECT_EQ(resize(Json{{"is_open", true}, {"sidebar_width", 400}}).kind, shell::Answer::Kind::json);
  // Waits up to 100 x 10 ms = 1 s for the guard's restore to clear its pending flag.
  for (int i = 0; i < 100 && guard_->restore_pending.load(); ++i) std::this_thread::sleep_for(10ms);
  // Runs any work still queued on the main thread before the snapshot is taken.
  backend().drain();
  auto state = main->snapshot();
  EXPECT_FALSE(state.minimized);
  // Width 400 re-docks at x = 1920 - 416 = 1504, the same place as the undisturbed case.
  EXPECT_EQ(state.position, (shell::PhysicalPosition{1504, 0}));
  auto lines = logs_.messages("window-guard.log");
  ASSERT_FALSE(lines.empty());
  // An rfind at position 0 equal to 0 means the last log line starts with this prefix.
  EXPECT_EQ(lines.back().rfind("heal reason=resize-while-minimized minimized=true before=(-32000,-32000) ", 0), 0u);
}

TEST(ResizeCommandAloneTest, WithoutTheMainWindowAnswersItsErrorAndStoresNothing) {
  auto guard = std::make_shared<window_guard::WindowGuardState>();
  shell::Builder builder;
  builder.invoke_handler(dispatch_command).setup([guard](const shell::AppHandle& app) {
    app.manage(guard);
    return base::Result<void>();
  });
  auto context = shell::headless::test_context();
  // With no windows in the context, get_window finds no main window.
  context.windows.clear();
  HeadlessApp app(std::move(builder), context);
  auto answer = app.backend().invoke("main", "resize_ombrelute", Json{{"payload", Json{{"is_open", true}, {"sidebar_width", 500}}}});
  EXPECT_EQ(answer.get().error, "main window not found");
  // The error is returned before set_panel_layout, so the width keeps its default of 345.
  EXPECT_EQ(guard->with_fields([](window_guard::GuardFields& fields) { return fields.panel_width; }), 345u);
}

}  // namespace
}  // namespace app
