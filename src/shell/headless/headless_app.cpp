/*
 * Builds an application around a new headless back end, runs its loop on a thread of its own and
 * blocks the constructor until that loop's first turn has run. The back end stays reachable
 * through a raw pointer while the application owns it. test_context supplies a ready-made
 * configuration for such runs.
 */
#include "shell/headless/headless_app.h"

namespace shell::headless {

HeadlessApp::HeadlessApp(Builder builder, Context context, RunEventHandler on_run_event,
                         const std::function<void(HeadlessBackend&)>& prepare) {
  BackendPtr backend(new HeadlessBackend());
  backend_ = static_cast<HeadlessBackend*>(backend.get());
  if (prepare) prepare(*backend_);
  auto built = std::move(builder).build(std::move(context), std::move(backend));
  // On a failed build the constructor returns before any thread starts, so main_ is never joinable
  // and the destructor does nothing.
  if (!built.ok()) {
    build_error_ = built.error();
    backend_ = nullptr;
    return;
  }
  app_ = std::make_unique<App>(std::move(built).value());
  // exit_code_ is written on the loop thread; join() and the destructor read it only after
  // joining, which orders the write before the read.
  main_ = std::thread([this, on_run_event] { exit_code_ = app_->run(on_run_event); });
  backend_->wait_until_started();
}

HeadlessApp::~HeadlessApp() {
  if (!main_.joinable()) return;
  // The exit is requested only while the loop still runs, since once ended() is true no more work
  // reaches the loop.
  if (!backend_->ended()) (void)app_->handle().request_exit(0);
  main_.join();
}

int HeadlessApp::join() {
  if (main_.joinable()) main_.join();
  return exit_code_;
}

Context test_context() {
  Context context;
  context.product_name = "Ombrelute";
  context.version = "1.4.5";
  context.identifier = "com.ombrelute.app";
  WindowConfig main;
  main.label = "main";
  main.visible = false;
  main.width = 361;
  main.height = 800;
  context.windows.push_back(main);
  context.open_pattern = R"((https?://\S+|mailto:\S+|tel:\S+|appstream:\S+))";
  context.permission_allows = [](std::string_view label, std::string_view) {
    return label == "main" || label == "integrated-board";
  };
  return context;
}

}  // namespace shell::headless
