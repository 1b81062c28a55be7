/*
 * Assembles and starts the application. make_builder registers the extensions, the window-event
 * handler, the omasset scheme, the command dispatcher, the drop hold and the set-up step, and
 * passes one shared suppress_focus_restore flag to both the window-event handler and set-up.
 * build_generated_context runs the context factory on a separate pthread with a larger stack and
 * joins it. run then builds the app from the builder, that context and the back end, runs the
 * event loop, and exits with the loop's code.
 */
#include "app/run.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "app/dispatcher.h"
#include "app/quit.h"
#include "app/setup.h"
#include "app/window_events.h"
#include "config/generated_context.h"
#include "shell/extensions.h"
#include "tray_assets/asset_puts.h"
#include "tray_assets/asset_scheme.h"
#include "tray_assets/asset_uploads.h"
#include "tray_assets/raw_ipc_body.h"

namespace app {
namespace {

// 8 * 1024 * 1024 = 8388608 bytes, the stack requested for the thread that builds the context.
constexpr std::size_t kStartupStackBytes = 8 * 1024 * 1024;

// Carries the factory in and the built context out. It lives on the caller's stack, which stays
// valid because the caller joins the thread before returning.
struct ContextJob {
  std::function<shell::Context()> make;
  shell::Context context;
};

// Exceptions cannot cross the thread boundary, so success is reported by returning the job pointer
// and any exception by returning null; pthread_join reads that value back.
void* build_context_thread(void* job_pointer) {
  auto* job = static_cast<ContextJob*>(job_pointer);
  try {
    job->context = job->make();
    return job;
  } catch (...) {
    return nullptr;
  }
}

// Stored tray files are looked up on their own few threads, never on the main thread nor on the
// blocking pool, which a page asking for thousands of images would otherwise fill.
void serve_stored_asset_request(const shell::AppHandle& app, shell::UriSchemeRequest request,
                                shell::UriSchemeResponder responder) {
  // TrayAssets is looked up on each request rather than captured here, because it is only managed
  // later, during set-up.
  tray_assets::answer_stored_asset(
      tray_assets::stored_asset_workers(), [app] { return app.state<tray_assets::TrayAssets>(); }, std::move(request),
      std::move(responder));
}

}  // namespace

void declare_command_body_limits(shell::Builder& builder) {
  // The bulk commands take their bytes raw; written as a JSON array of numbers, only a small body.
  const shell::BodyLimits backup_bulk{shell::kCommandBodyLimit,
                                      tray_assets::json_array_request_limit(tray_assets::kJsonArrayBodyBytes)};
  // Each raw limit is derived from the command's own largest body; the tests accept 8 MiB plus 64
  // KiB for tray_asset_put.
  builder.command_body_limits("tray_asset_put", tray_assets::raw_body_request_limits(tray_assets::kMaxOriginalPutBytes))
      .command_body_limits("tray_asset_upload_chunk", tray_assets::raw_body_request_limits(tray_assets::kMaxChunkBytes))
      .command_body_limits("backup_export_data", backup_bulk)
      .command_body_limits("backup_import_chunk", backup_bulk)
      .command_body_limits("backup_import_put_thumb", backup_bulk);
}

shell::Builder make_builder(const std::shared_ptr<std::atomic<bool>>& suppress_focus_restore) {
  shell::Builder builder;
  // The tests assert this registration order.
  builder.plugin(shell::global_shortcut_extension())
      .plugin(shell::single_instance_extension(on_second_instance))
      .plugin(shell::opener_extension())
      .plugin(shell::autostart_extension("Ombrelute"))
      .on_window_event([suppress_focus_restore](const shell::AppHandle& app, shell::Window& window,
                                                const shell::WindowEvent& event) {
        on_window_event(app, window, event, suppress_focus_restore);
      })
      .register_asynchronous_uri_scheme("omasset", serve_stored_asset_request)
      .invoke_handler(dispatch_command)
      .drop_hold(drops_held_by)
      .setup([suppress_focus_restore](const shell::AppHandle& app) { return setup_app(app, suppress_focus_restore); });
  // Body limits are declared after the handlers, on the same builder.
  declare_command_body_limits(builder);
  return builder;
}

shell::Context build_generated_context(std::function<shell::Context()> make) {
  ContextJob job{std::move(make), {}};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kStartupStackBytes);
  pthread_t thread;
  // If the thread cannot be created, one line goes to standard error and the process aborts.
  if (pthread_create(&thread, &attributes, build_context_thread, &job) != 0) {
    std::fputs("unable to create thread with 8MiB stack\n", stderr);
    std::abort();
  }
  pthread_attr_destroy(&attributes);
  void* result = nullptr;
  // The join blocks until the factory has returned, so job.context is complete whenever result is
  // non-null.
  pthread_join(thread, &result);
  if (!result) {
    std::fputs("the generated context failed during its creation\n", stderr);
    // _Exit ends the process at once with 101, running no atexit handlers or static destructors.
    std::_Exit(101);
  }
  return std::move(job.context);
}

void run(shell::BackendPtr backend) {
  auto suppress_focus_restore = std::make_shared<std::atomic<bool>>(false);
  auto builder = make_builder(suppress_focus_restore);
  // Uses the default factory, config::generated_context.
  auto context = build_generated_context();
  auto app = std::move(builder).build(std::move(context), std::move(backend));
  // A failed build prints the builder's error and aborts before the loop starts.
  if (!app.ok()) {
    std::fprintf(stderr, "error while building the application: %s\n", app.error().c_str());
    std::abort();
  }
  int code = app.value().run(on_run_event);
  // The exit run event ends the process; reaching this point means the loop stopped another way
  // (a failed set-up), whose code is the answer.
  std::_Exit(code);
}

}  // namespace app
