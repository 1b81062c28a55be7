// Proves the set-up step: the states it registers and their first values, the session-start
// line, which threads it starts and with what, the panel window's preparation and docking, the
// delayed show request, and that only the menu, icon and image failures are fatal.

#include "app/setup.h"

#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "app/test_app.h"
#include "app/app_state.h"
#include "app/tray_menu.h"
#include "backup_archive/backup_jobs.h"
#include "config/program_icons.h"
#include "data_backup/data_backup.h"
#include "drop_journal/drop_journal.h"
#include "perf_diag/perf_state.h"
#include "tray_assets/tray_assets_state.h"
#include "window_guard/window_guard_state.h"

namespace app {
namespace {

using testing::eventually;
using testing::kShowRequest;
using testing::ScopedEnv;
using testing::start_test_app;
using testing::TempFolder;

// What the thread seams of set-up were asked to do.
struct Started {
  std::mutex mutex;
  std::vector<std::filesystem::path> cleanups;
  std::vector<std::string> starts;  // "watchdog <handle>", "perf <handle>", in order

  SetupHooks hooks(SetupHooks base = testing::quiet_hooks()) {
    base.startup_cleanup = [this](const shell::AppHandle&, const std::filesystem::path& folder) {
      std::lock_guard lock(mutex);
      cleanups.push_back(folder);
    };
    base.start_window_watchdog = [this](const shell::AppHandle&, std::uint64_t handle) {
      std::lock_guard lock(mutex);
      starts.push_back("watchdog " + std::to_string(handle));
    };
    base.start_perf_monitors = [this](const shell::AppHandle&, std::uint64_t handle) {
      std::lock_guard lock(mutex);
      starts.push_back("perf " + std::to_string(handle));
    };
    return base;
  }
  std::size_t cleanup_count() {
    std::lock_guard lock(mutex);
    return cleanups.size();
  }
};

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(SetupTest, RegistersEveryStateWithItsFirstValueAndStartsTheThreads) {
  TempFolder data_home;
  ScopedEnv env("XDG_DATA_HOME", data_home.path().c_str());
  Started started;
  auto test_app = start_test_app(started.hooks());
  auto app = test_app->handle();
  auto local = std::filesystem::path(data_home.path()) / "com.ombrelute.app";

  auto suppress = app.state<SuppressFocusRestore>();
  ASSERT_TRUE(suppress);
  EXPECT_EQ(suppress->flag, test_app->suppress_focus_restore);  // the handler's own flag
  EXPECT_FALSE(suppress->flag->load());
  EXPECT_FALSE(app.state<WebviewReady>()->value.load());
  EXPECT_FALSE(app.state<IntegratedBoardShadowApplied>()->value.load());

  auto guard = app.state<window_guard::WindowGuardState>();
  ASSERT_TRUE(guard);
  guard->with_fields([](window_guard::GuardFields& fields) {
    EXPECT_EQ(fields.panel_width, 345u);
    EXPECT_FALSE(fields.target_monitor);
    EXPECT_EQ(fields.last_monitor_id, "0,0,1920,1080@1");  // remembered by the docking
    EXPECT_FALSE(fields.foreground_at_minimize);
    EXPECT_FALSE(fields.pause_until);
    EXPECT_TRUE(fields.heal_history.empty());
  });
  EXPECT_FALSE(guard->stopped.load());
  EXPECT_FALSE(guard->restore_pending.load());

  auto perf = app.state<perf_diag::PerfState>();
  ASSERT_TRUE(perf);
  perf->with_fields([](perf_diag::PerfFields& fields) {
    EXPECT_FALSE(fields.quit_started);
    EXPECT_FALSE(fields.last_renderer_contact);
    EXPECT_EQ(fields.last_main_ping_ms, 0u);
  });

  auto backup = app.state<data_backup::DataBackup>();
  ASSERT_TRUE(backup);
  EXPECT_EQ(backup->snapshot_folder, local / "data-backup");
  EXPECT_EQ(backup->app_version, "1.4.5");
  EXPECT_EQ(app.state<tray_assets::TrayAssets>()->dir, local / "tray-assets");
  EXPECT_EQ(app.state<drop_journal::DropJournal>()->journal_file, local / "tray-assets" / "drop-journal.json");
  auto jobs = app.state<backup_archive::BackupJobs>();
  ASSERT_TRUE(jobs);
  EXPECT_FALSE(jobs->export_job);
  EXPECT_FALSE(jobs->import_job);

  // The first line this run writes; its writer makes the logs folder, and nothing else is made.
  std::string perf_log = read_text(local / "logs" / "perf.log");
  EXPECT_NE(perf_log.find(" session-start version=1.4.5 build=release\n"), std::string::npos) << perf_log;
  EXPECT_FALSE(std::filesystem::exists(local / "data-backup"));
  EXPECT_FALSE(std::filesystem::exists(local / "tray-assets"));

  ASSERT_TRUE(eventually([&] { return started.cleanup_count() == 1; }));
  EXPECT_EQ(started.cleanups[0], local / "tray-assets");
  auto handle = test_app->main()->native_handle().value();
  std::lock_guard lock(started.mutex);
  EXPECT_EQ(started.starts,
            (std::vector<std::string>{"watchdog " + std::to_string(handle), "perf " + std::to_string(handle)}));
}

TEST(SetupTest, PreparesAndDocksThePanelWindowButLeavesItHidden) {
  struct Case {
    double scale;
    shell::PhysicalPosition position;
    shell::PhysicalSize size;
  };
  const Case cases[] = {
      {1.0, {1559, 0}, {361, 1080}},
      {1.25, {1469, 0}, {451, 1080}},
      {1.5, {1378, 0}, {542, 1080}},
      {2.0, {1198, 0}, {722, 1080}},
  };
  for (const auto& c : cases) {
    auto test_app = start_test_app(testing::quiet_hooks(), [&](shell::headless::HeadlessBackend& backend) {
      backend.set_monitors({shell::Monitor{"M", {0, 0}, {1920, 1080}, {0, 0}, {1920, 1040}, c.scale}});
    });
    auto state = test_app->main()->snapshot();
    EXPECT_FALSE(state.visible) << c.scale;
    EXPECT_FALSE(state.decorated);
    EXPECT_FALSE(state.shadow);
    ASSERT_TRUE(state.background);
    EXPECT_EQ(state.background->r + state.background->g + state.background->b + state.background->a, 0);
    EXPECT_EQ(state.icon_width, 256u);
    EXPECT_TRUE(state.always_on_top);
    EXPECT_EQ(state.position, c.position) << c.scale;
    EXPECT_EQ(state.size, c.size) << c.scale;
  }
}

TEST(SetupTest, WithoutALocalDataFolderStillDocksAndShowsTheIconButCleansNothing) {
  ScopedEnv data_home("XDG_DATA_HOME", nullptr);
  ScopedEnv home("HOME", nullptr);
  Started started;
  auto test_app = start_test_app(started.hooks());
  auto app = test_app->handle();
  EXPECT_TRUE(test_app->backend().tray(kTrayId));
  EXPECT_EQ(test_app->main()->snapshot().position, (shell::PhysicalPosition{1559, 0}));
  EXPECT_FALSE(app.state<data_backup::DataBackup>()->snapshot_folder);
  EXPECT_FALSE(app.state<tray_assets::TrayAssets>()->dir);
  EXPECT_FALSE(app.state<drop_journal::DropJournal>()->journal_file);
  EXPECT_TRUE(app.state<backup_archive::BackupJobs>());
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(started.cleanup_count(), 0u);
  std::lock_guard lock(started.mutex);
  EXPECT_EQ(started.starts.size(), 2u);
}

TEST(SetupTest, WithoutTheMainWindowNoWatchdogStartsButTheDelayedShowRequestFires) {
  Started started;
  auto hooks = testing::quiet_hooks();
  hooks.show_fallback_delay = std::chrono::milliseconds(300);
  auto context = shell::headless::test_context();
  shell::WindowConfig main_config = context.windows.at(0);
  context.windows.clear();
  auto test_app = start_test_app(started.hooks(hooks), nullptr, context);
  EXPECT_TRUE(test_app->backend().tray(kTrayId));
  {
    std::lock_guard lock(started.mutex);
    EXPECT_TRUE(started.starts.empty());
  }
  // A window "main" that turns up before the delay is over receives the request.
  ASSERT_TRUE(test_app->handle().create_window(main_config).ok());
  auto main = test_app->main();
  EXPECT_TRUE(main->scripts().empty());
  EXPECT_TRUE(eventually([&] { return main->scripts() == std::vector<std::string>{kShowRequest}; }));
}

TEST(SetupTest, DelayedShowRequestFiresOnlyWhileThePageIsNotReady) {
  for (bool ready : {false, true}) {
    auto hooks = testing::quiet_hooks();
    hooks.show_fallback_delay = std::chrono::milliseconds(150);
    auto test_app = start_test_app(hooks);
    auto main = test_app->main();
    if (ready) {
      ASSERT_TRUE(notify_webview_ready(test_app->handle()).ok());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_EQ(main->scripts(), ready ? std::vector<std::string>{} : std::vector<std::string>{kShowRequest}) << ready;
    EXPECT_EQ(main->snapshot().visible, ready);
  }
}

TEST(SetupTest, AnIconImageThatCannotBeDecodedEndsTheStart) {
  auto hooks = testing::quiet_hooks();
  static const std::uint8_t not_png[] = {'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'};
  hooks.icon_png = not_png;
  auto test_app = start_test_app(hooks);
  EXPECT_EQ(test_app->app->join(), 1);
  EXPECT_FALSE(test_app->backend().tray(kTrayId));
  EXPECT_FALSE(test_app->main()->snapshot().visible);
}

TEST(DecodeIconTest, DecodesTheCompiledInIconAndRefusesACutOne) {
  auto icon = decode_icon_png(config::program_icon_png());
  ASSERT_TRUE(icon.ok()) << icon.error();
  EXPECT_EQ(icon.value().width, 256u);
  EXPECT_EQ(icon.value().height, 256u);
  EXPECT_EQ(icon.value().rgba.size(), 256u * 256u * 4u);

  auto png = config::program_icon_png();
  auto cut = decode_icon_png(png.first(png.size() / 2));
  ASSERT_FALSE(cut.ok());
  EXPECT_EQ(cut.error().rfind("icon image: ", 0), 0u) << cut.error();
}

}  // namespace
}  // namespace app
