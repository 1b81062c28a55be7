// Process start: the extensions and handlers are registered in their fixed order, and a failure
// while the generated context is built ends the process with exit code 101 before any window.
#include "app/run.h"

#include <stdexcept>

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
