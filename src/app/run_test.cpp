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

// The transport refuses a body over a command's limit before the command sees it. The bulk
// commands take their largest body raw, with room for one just past it to get the command's own
// refusal; written as a JSON array of numbers, which holds 32 bytes of memory a byte once read,
// only a small one.
TEST(Run, BulkCommandsTakeTheirBytesRawAndOnlySmallJsonArrays) {
  shell::Builder builder;
  builder.invoke_handler([](const shell::AppHandle&, shell::CommandRequest& request) {
    request.responder.resolve(true);
    return true;
  });
  declare_command_body_limits(builder);
  shell::headless::HeadlessApp app(std::move(builder), shell::headless::test_context());
  const std::size_t room = 64 * 1024;
  const std::size_t json_array = 4 * 256 * 1024 + 2;
  struct Case {
    const char* command;
    bool json;
    std::size_t size;
    bool taken;
  };
  const Case cases[] = {
      {"tray_asset_put", false, 8'388'608 + room, true},
      {"tray_asset_put", false, 8'388'608 + room + 1, false},
      {"tray_asset_upload_chunk", false, 4'194'304 + room, true},
      {"tray_asset_upload_chunk", false, 4'194'304 + room + 1, false},
      {"backup_import_chunk", false, shell::kCommandBodyLimit, true},
      {"tray_asset_put", true, json_array, true},
      {"tray_asset_put", true, json_array + 1, false},
      {"tray_asset_upload_chunk", true, json_array + 1, false},
      {"backup_export_data", true, json_array + 1, false},
      {"backup_import_chunk", true, json_array + 1, false},
      {"backup_import_put_thumb", true, json_array + 1, false},
      // Other commands take JSON up to the transport's limit.
      {"data_backup_write", true, json_array + 1, true},
  };
  for (const auto& c : cases) {
    std::vector<std::uint8_t> body(c.size, '7');
    if (c.json) body.front() = body.back() = '"';
    auto answer = app.backend()
                      .invoke_raw("main", c.command, std::move(body),
                                  {{"Content-Type", c.json ? "application/json" : "application/octet-stream"}})
                      .get();
    EXPECT_EQ(answer.kind == shell::Answer::Kind::json, c.taken)
        << c.command << (c.json ? " json " : " raw ") << c.size << " " << answer.error;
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
