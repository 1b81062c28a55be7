// The bridge script carries the window's label and the version as JSON values, so no label can
// break out of its string, and it defines the two globals the pages test for.

#include "shell/page_bridge.h"

#include <gtest/gtest.h>

namespace shell {
namespace {

TEST(PageBridgeScript, EmbedsLabelsAsJsonStrings) {
  struct Case {
    std::string label;
    std::string expected;
  };
  const Case cases[] = {
      {"main", R"(("main", ")"},
      {"integrated-board", R"(("integrated-board", ")"},
      {"a\"b", R"(("a\"b", ")"},
      {"x\");alert(1);//", R"(("x\");alert(1);//", ")"},
      {"line\nbreak\\", R"(("line\nbreak\\", ")"},
  };
  for (const auto& c : cases) {
    std::string script = page_bridge_script(c.label, "k");
    EXPECT_NE(script.find(c.expected), std::string::npos) << c.label;
    EXPECT_EQ(script.find("__OMBRELUTE_WINDOW_LABEL__"), std::string::npos);
    EXPECT_EQ(script.find("__OMBRELUTE_VERSION__"), std::string::npos);
    EXPECT_EQ(script.find("__OMBRELUTE_COMMAND_KEY"), std::string::npos);
    EXPECT_EQ(script.find("__OMBRELUTE_COMMAND_ORIGIN__"), std::string::npos);
    EXPECT_EQ(script.find("__OMBRELUTE_DOCUMENT_HEADER__"), std::string::npos);
  }
}

TEST(PageBridgeScript, DefinesBothGlobals) {
  std::string script = page_bridge_script("main", "k");
  EXPECT_NE(script.find("'__OMBRELUTE_IPC__'"), std::string::npos);
  EXPECT_NE(script.find("'__OMBRELUTE__'"), std::string::npos);
  EXPECT_NE(script.find(R"(const COMMAND_ORIGIN = "ipc://localhost";)"), std::string::npos);
}

}  // namespace
}  // namespace shell
