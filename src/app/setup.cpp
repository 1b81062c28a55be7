#include "app/setup.h"

#include <png.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "app/app_state.h"
#include "app/board_commands.h"
#include "app/data_folder.h"
#include "app/page_work.h"
#include "app/tray_menu.h"
#include "backup_archive/backup_jobs.h"
#include "backup_archive/startup_cleanup.h"
#include "config/program_icons.h"
#include "data_backup/data_backup.h"
#include "drop_journal/drop_journal.h"
#include "drop_journal/journal_events.h"
#include "perf_diag/log_file.h"
#include "perf_diag/perf_state.h"
#include "perf_diag/quit_timing.h"
#include "perf_diag/watchdogs.h"
#include "shell/local_data_folder.h"
#include "shell/random_bytes.h"
#include "tray_assets/tray_assets_state.h"
#include "window_guard/window_guard.h"

namespace app {

namespace {

// Removes what interrupted backups left behind: the import's staging root and the export's
// partial archive, wherever the export wrote it.
void cleanup_backup_leftovers(const shell::AppHandle& app, const std::filesystem::path& tray_assets_folder) {
  auto store = app.state<tray_assets::TrayAssets>();
  backup_archive::log_startup_cleanup(store ? store->file_system : file_system::real_file_system(), tray_assets_folder);
}

// Random where the system gives random bytes; else the start time and the process id, which
// still differ from every earlier run's.
std::string new_program_run_id() {
  if (auto random = shell::random_hex(8); random.ok()) return "r" + random.value();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch());
  return "t" + std::to_string(ms.count()) + "-" + std::to_string(::getpid());
}

std::span<const std::uint8_t> icon_bytes(const SetupHooks& hooks) {
  return hooks.icon_png.empty() ? config::program_icon_png() : hooks.icon_png;
}

// Everything of the window "main" before it is shown: icon, frame, background and docking.
// Only a failed image decode is an error; every window call is best effort.
base::Result<void> prepare_main_window(const shell::AppHandle& app, shell::Window& window, const SetupHooks& hooks) {
  auto icon = TRY(decode_icon_png(icon_bytes(hooks)));
  (void)window.set_icon(icon);
  (void)window.set_decorations(false);
  (void)window.set_shadow(false);
  (void)window.set_background_color(shell::Rgba{0, 0, 0, 0});

  if (auto monitor = window_guard::resolve_target_monitor(app, window, std::nullopt)) {
    auto rect = window_guard::dock_rect_for_monitor(*monitor, window_guard::kDefaultPanelWidth);
    if (window_guard::apply_window_rect(window, rect).ok()) window_guard::remember_anchored_monitor(app, *monitor);
  }

  auto handle = window.native_handle();
  if (handle.ok()) {
    auto start_watchdog = hooks.start_window_watchdog ? hooks.start_window_watchdog : window_guard::start_window_watchdog;
    auto start_perf = hooks.start_perf_monitors ? hooks.start_perf_monitors : perf_diag::start_perf_monitors;
    start_watchdog(app, handle.value());
    start_perf(app, handle.value());
  }
  return {};
}

}  // namespace

base::Result<shell::Image> decode_icon_png(std::span<const std::uint8_t> png) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size()))
    return base::make_error(std::string("icon image: ") + image.message);
  image.format = PNG_FORMAT_RGBA;
  shell::Image decoded;
  decoded.width = image.width;
  decoded.height = image.height;
  decoded.rgba.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, decoded.rgba.data(), 0, nullptr)) {
    std::string message = std::string("icon image: ") + image.message;
    png_image_free(&image);
    return base::make_error(message);
  }
  return decoded;
}

base::Result<void> setup_app(const shell::AppHandle& app, std::shared_ptr<std::atomic<bool>> suppress_focus_restore) {
  return setup_app_with(app, std::move(suppress_focus_restore), SetupHooks{});
}

base::Result<void> setup_app_with(const shell::AppHandle& app, std::shared_ptr<std::atomic<bool>> suppress_focus_restore,
                                   const SetupHooks& hooks) {
  app.manage(std::make_shared<SuppressFocusRestore>(SuppressFocusRestore{std::move(suppress_focus_restore)}));
  app.manage(std::make_shared<WebviewReady>());
  app.manage(std::make_shared<IntegratedBoardShadowApplied>());
  app.manage(std::make_shared<PanelRestacks>());
  app.manage(std::make_shared<window_guard::WindowGuardState>());
  app.manage(std::make_shared<perf_diag::PerfState>());

  // One resolution serves every folder: the environment does not change while set-up runs. A
  // folder that does not resolve leaves each module without one, and its commands say so.
  std::optional<std::filesystem::path> local_data;
  if (auto resolved = app_local_data_path(app); resolved.ok()) local_data = resolved.value();
  auto inside = [&local_data](const std::filesystem::path& relative) -> std::optional<std::filesystem::path> {
    if (!local_data) return std::nullopt;
    return *local_data / relative;
  };

  auto backup = std::make_shared<data_backup::DataBackup>(inside("data-backup"), app.context().version);
  // The handle keeps the application alive for as long as the store, which is the whole run.
  backup->after_trays_saved = [app](std::string_view trays_text) {
    drop_journal::prune_saved_drop_entries(app, trays_text);
  };
  app.manage(std::move(backup));
  app.manage(std::make_shared<tray_assets::TrayAssets>(inside("tray-assets")));
  auto run = std::make_shared<ProgramRun>(ProgramRun{new_program_run_id()});
  app.manage(run);
  app.manage(std::make_shared<PageWork>(run->id));
  auto journal = std::make_shared<drop_journal::DropJournal>(inside(std::filesystem::path("tray-assets") / "drop-journal.json"));
  journal->run_id = run->id;
  app.manage(std::move(journal));

  perf_diag::set_local_data_folder(local_data);
  perf_diag::log_session_start(app.context().version);

  auto backup_jobs = std::make_shared<backup_archive::BackupJobs>();
  app.manage(backup_jobs);

  if (auto tray_assets_folder = inside("tray-assets")) {
    auto cleanup = hooks.startup_cleanup ? hooks.startup_cleanup : cleanup_backup_leftovers;
    // New backup jobs wait until the clean-up has ended (it must not remove their files).
    backup_jobs->startup_cleanup_started();
    shell::spawn_detached_thread([app, cleanup, backup_jobs, folder = *tray_assets_folder] {
      cleanup(app, folder);
      backup_jobs->startup_cleanup_ended();
    });
  }

  auto menu = std::make_shared<TrayMenu>();
  listen_language_sync(app, menu);
  auto tray_image = TRY(decode_icon_png(icon_bytes(hooks)));
  TRY(build_tray_icon(app, menu, tray_image));

  if (auto window = app.get_window(kMainLabel)) TRY(prepare_main_window(app, *window, hooks));

  shell::spawn_detached_thread([app, delay = hooks.show_fallback_delay] { show_fallback_after_start(app, delay); });
  return {};
}

}  // namespace app
