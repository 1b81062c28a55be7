// Process start: the extensions and handlers are registered in their fixed order, and a failure
// while the generated context is built ends the process with exit code 101 before any window.
#include "app/run.h"

#include <stdexcept>

#include "shell/headless/headless_app.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace app {
namespace {

TEST(Run, RegistersExtensionsAndHandlersInOrder) {
  auto builder = make_builder(std::make_shared<std::atomic<bool>>(false));
  EXPECT_THAT(builder.registrations(),
              testing::ElementsAre("extension:global-shortcut", "extension:single-instance", "extension:opener",
                                   "extension:autostart", "window-event-handler", "uri-scheme:omasset",
                                   "invoke-handler", "setup"));
}

// The transport refuses a body over a command's limit before the command sees it; the bulk
// commands take their largest chunk even as a JSON array, which is larger than the default limit.
TEST(Run, BulkCommandsTakeTheirLargestBodyInEitherForm) {
  shell::Builder builder;
  builder.invoke_handler([](const shell::AppHandle&, shell::CommandRequest& request) {
    request.responder.resolve(true);
    return true;
  });
  declare_command_body_limits(builder);
  shell::headless::HeadlessApp app(std::move(builder), shell::headless::test_context());
  struct Case {
    const char* command;
    std::size_t size;
    bool taken;
  };
  const Case cases[] = {
      {"tray_asset_put", 4 * 8'388'608 + 2, true},
      {"tray_asset_put", 4 * 8'388'608 + 3, false},
      {"tray_asset_upload_chunk", 4 * 4'194'304 + 2, true},
      {"tray_asset_upload_chunk", 4 * 4'194'304 + 3, false},
  };
  for (const auto& c : cases) {
    auto answer = app.backend()
                      .invoke_raw("main", c.command, std::vector<std::uint8_t>(c.size, '7'),
                                  {{"Content-Type", "application/octet-stream"}})
                      .get();
    EXPECT_EQ(answer.kind == shell::Answer::Kind::json, c.taken) << c.command << " " << c.size << " " << answer.error;
  }
}

TEST(Run, TheGeneratedContextIsBuiltOnItsOwnThread) {
  auto caller = std::this_thread::get_id();
  std::thread::id builder_thread;
  auto context = build_generated_context([&] {
    builder_thread = std::this_thread::get_id();
    return config::generated_context();
  });
  EXPECT_NE(builder_thread, caller);
  EXPECT_EQ(context.product_name, "Ombrelute");
}

TEST(RunDeathTest, AFailingContextBuildExitsWith101) {
  EXPECT_EXIT(build_generated_context([]() -> shell::Context { throw std::runtime_error("broken"); }),
              testing::ExitedWithCode(101), "generated context failed");
}

}  // namespace
}  // namespace app
