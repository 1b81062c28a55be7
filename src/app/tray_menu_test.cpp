// Proves the notification-area icon and menu: how set-up builds them, that every menu choice
// tells the page before it acts, the double click, the settings shortcut, and relabelling by
// "sync-language", where only a well-formed payload changes the labels.

#include "app/tray_menu.h"

#include <gtest/gtest.h>

#include "app/test_app.h"
#include "app/app_state.h"

namespace app {
namespace {

using testing::kShowRequest;
using testing::scripts_from;
using testing::start_test_app;

// The expected menu texts in table order, separators left out.
const std::vector<std::string> kKorean = {"열기", "숨기기", "업데이트 확인", "설정", "종료"};
const std::vector<std::string> kEnglish = {"Open", "Hide", "Check for updates", "Settings", "Quit"};

// The detail appears in double quotes because the menu writes it as a JSON string, while the event
// name keeps single quotes.
std::string analytics(const std::string& detail) {
  return "window.dispatchEvent(new CustomEvent('ombrelute-tray-analytics',{detail:\"" + detail + "\"}));";
}
// Token 1 because each case uses a fresh app, whose first page-flush request is the one the quit
// sends.
const std::string kQuitFlushRequest =
    "window.dispatchEvent(new CustomEvent(\"ombrelute-quit-flush\",{detail:{\"token\":1}}));";
const std::string kOpenSettings = "window.dispatchEvent(new CustomEvent('ombrelute-tray-open-settings'));";

// Reads the labels from the spec the headless tray was given, skipping separators; the const_cast
// is needed only because backend() is non-const.
std::vector<std::string> labels(const testing::TestApp& test_app) {
  std::vector<std::string> out;
  for (const auto& item : const_cast<testing::TestApp&>(test_app).backend().tray(kTrayId)->spec().menu)
    if (!item.separator) out.push_back(item.text);
  return out;
}

// The tooltip comes from the context's product name, and the icon is the 256 by 256 compiled-in
// image decoded to RGBA.
TEST(TrayIconTest, SetUpBuildsTheIconWithItsKoreanMenu) {
  auto test_app = start_test_app();
  auto tray = test_app->backend().tray(kTrayId);
  ASSERT_TRUE(tray);
  auto spec = tray->spec();
  EXPECT_EQ(spec.tooltip, "Ombrelute");
  EXPECT_FALSE(spec.menu_on_left_click);
  EXPECT_EQ(spec.icon.width, 256u);
  EXPECT_EQ(spec.icon.height, 256u);
  EXPECT_EQ(spec.icon.rgba.size(), 256u * 256u * 4u);
  std::vector<std::string> ids;
  for (const auto& item : spec.menu) {
    ids.push_back(item.separator ? "-" : item.id);
    EXPECT_TRUE(item.enabled);
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"open", "hide", "-", "check_update", "settings", "-", "quit"}));
  EXPECT_EQ(labels(*test_app), kKorean);
}

// Each choice's analytics event reaches the page before the choice is carried out.
TEST(TrayMenuTest, EveryChoiceTellsThePageBeforeItActs) {
  // Each case lists every script "main" is expected to receive for that click, in order, so an
  // analytics event arriving after the action fails the comparison.
  struct Case {
    const char* id;
    std::vector<std::string> scripts;  // what "main" is told, in order
  };
  const Case cases[] = {
      {"open", {analytics("tray_menu_open"), kShowRequest}},
      {"hide", {analytics("tray_menu_hide")}},
      {"check_update", {analytics("tray_menu_update_check")}},
      {"settings", {analytics("tray_menu_settings"), kShowRequest, kOpenSettings}},
      {"quit", {analytics("tray_menu_exit"), kQuitFlushRequest}},
      {"unknown", {}},
  };
  // A fresh app per case keeps one choice's effects out of the next; the counts taken before the
  // click limit the comparison to what the click caused.
  for (const auto& c : cases) {
    auto test_app = start_test_app();
    auto main = test_app->main();
    auto scripts_before = main->scripts().size();
    auto calls_before = main->calls().size();
    test_app->backend().click_menu_item(kTrayId, c.id);
    test_app->backend().drain();
    EXPECT_EQ(scripts_from(*main, scripts_before), c.scripts) << c.id;

    std::string id = c.id;
    auto calls = main->calls();
    std::vector<std::string> made(calls.begin() + static_cast<std::ptrdiff_t>(calls_before), calls.end());
    // The single eval is the analytics event, so the hide runs only after the page was told.
    if (id == "hide") {
      ASSERT_EQ(made.size(), 2u);
      EXPECT_EQ(made[0], "eval");
      EXPECT_EQ(made[1], "hide");
    } else {
      EXPECT_EQ(std::count(made.begin(), made.end(), "hide"), 0) << c.id;
    }
    auto uris = test_app->backend().opened_uris();
    EXPECT_EQ(uris, id == "check_update" ? std::vector<std::string>{"appstream://com.ombrelute.app"}
                                         : std::vector<std::string>{})
        << c.id;
    // Answering quit_flush_done with token 1 lets the quit proceed; it then records "tray" as its
    // source, seen on a later check.
    if (id == "quit") {
      // The quit waits for the page's answer first.
      EXPECT_EQ(test_app->quit_source(), std::nullopt);
      ASSERT_EQ(test_app->backend().invoke("main", "quit_flush_done", shell::Json{{"token", 1}}).get().json, nullptr);
      EXPECT_TRUE(testing::eventually([&] { return test_app->quit_source() == "tray"; }));
    } else {
      EXPECT_EQ(test_app->quit_source(), std::nullopt) << c.id;
    }
  }
}

// With the page marked ready, "open" shows and focuses the window itself instead of only sending
// the show request as in the case above.
TEST(TrayMenuTest, OnceThePageIsReadyOpenShowsTheWindow) {
  auto test_app = start_test_app();
  test_app->handle().state<WebviewReady>()->value = true;
  test_app->backend().click_menu_item(kTrayId, "open");
  test_app->backend().drain();
  auto state = test_app->main()->snapshot();
  EXPECT_TRUE(state.visible);
  EXPECT_TRUE(state.focused);
}

// With no "main", the five choices still act: only "check_update" opens its address, the quit
// records "tray", and the hide raises the suppress flag though there is no window to hide.
TEST(TrayMenuTest, WithoutTheMainWindowChoicesStillActButTellNoPage) {
  auto test_app = start_test_app(testing::quiet_hooks(),
                                 [](shell::headless::HeadlessBackend& backend) { backend.fail_window_creation("main"); });
  for (const char* id : {"open", "hide", "check_update", "settings", "quit"}) test_app->backend().click_menu_item(kTrayId, id);
  test_app->backend().drain();
  EXPECT_EQ(test_app->backend().opened_uris(), std::vector<std::string>{"appstream://com.ombrelute.app"});
  EXPECT_EQ(test_app->quit_source(), "tray");
  EXPECT_TRUE(test_app->handle().state<SuppressFocusRestore>()->flag->load());  // the hide began
}

TEST(TrayIconTest, OnlyADoubleClickShowsThePanel) {
  auto test_app = start_test_app();
  auto main = test_app->main();
  auto before = main->scripts().size();
  // A single click, delivered on the main thread, must leave the page's scripts unchanged.
  test_app->backend().on_main([&] { on_tray_icon_event(test_app->handle(), shell::TrayEventKind::click); });
  EXPECT_TRUE(scripts_from(*main, before).empty());

  test_app->backend().double_click_tray(kTrayId);
  test_app->backend().drain();
  EXPECT_EQ(scripts_from(*main, before), std::vector<std::string>{kShowRequest});

  // Once the page is ready, a double click shows the window rather than only asking the page.
  test_app->handle().state<WebviewReady>()->value = true;
  test_app->backend().double_click_tray(kTrayId);
  test_app->backend().drain();
  EXPECT_TRUE(main->snapshot().visible);
}

// The double quote and newline come out escaped, while the single quote and "</script>" are left
// as they are.
TEST(TrayMenuTest, AnalyticsDetailIsWrittenAsAJsonString) {
  auto test_app = start_test_app();
  auto main = test_app->main();
  auto before = main->scripts().size();
  dispatch_tray_analytics(test_app->handle(), "a'b\"c</script>\n");
  EXPECT_EQ(scripts_from(*main, before),
            std::vector<std::string>{
                R"(window.dispatchEvent(new CustomEvent('ombrelute-tray-analytics',{detail:"a'b\"c</script>\n"}));)"});
}

// Each case starts from English labels, so a payload that is refused leaves English in place
// and a readable one that is not exactly "en" turns the menu Korean.
TEST(TrayMenuLanguageTest, OnlyAReadablePayloadRelabels) {
  // `expected` names the label set the menu must show after the payload; kEnglish means the
  // payload was refused.
  struct Case {
    const char* payload;
    const std::vector<std::string>* expected;
  };
  const Case cases[] = {
      {R"({"lang":"en"})", &kEnglish},
      {R"({"lang":"ko"})", &kKorean},
      {R"({"lang":"EN"})", &kKorean},
      {R"({"lang":"en-US"})", &kKorean},
      {R"({"lang":""})", &kKorean},
      {R"({"lang":"ko","extra":1})", &kKorean},
      {R"({})", &kEnglish},
      {R"({"language":"ko"})", &kEnglish},
      {R"("ko")", &kEnglish},
      {R"({"lang":1})", &kEnglish},
      {R"({"lang":null})", &kEnglish},
      {R"({"lang":["ko"]})", &kEnglish},
      {R"(null)", &kEnglish},
  };
  // One app serves every case; re-emitting English first makes each outcome depend on its own
  // payload alone.
  auto test_app = start_test_app();
  for (const auto& c : cases) {
    test_app->handle().emit("sync-language", shell::Json{{"lang", "en"}});
    ASSERT_EQ(labels(*test_app), kEnglish);
    test_app->handle().emit("sync-language", shell::parse_json(c.payload).value());
    EXPECT_EQ(labels(*test_app), *c.expected) << c.payload;
  }
}

// Goes through the page's raw emit command, where the body is parsed as JSON text, so a repeated
// key refuses the whole call and no listener runs.
TEST(TrayMenuLanguageTest, PageEventWithTheLanguageGivenTwiceLeavesTheLabels) {
  auto test_app = start_test_app();
  auto emit = [&](const std::string& body) {
    return test_app->backend()
        .invoke_raw("main", "plugin:event|emit", std::vector<std::uint8_t>(body.begin(), body.end()),
                    {{"Content-Type", "application/json"}})
        .get();
  };
  auto sent = emit(R"({"event":"sync-language","payload":{"lang":"en"}})");
  ASSERT_NE(sent.kind, shell::Answer::Kind::error) << sent.error;
  EXPECT_EQ(labels(*test_app), kEnglish);
  auto refused = emit(R"({"event":"sync-language","payload":{"lang":"ko","lang":"ko"}})");
  EXPECT_EQ(refused.kind, shell::Answer::Kind::error);
  EXPECT_EQ(labels(*test_app), kEnglish);
}

// The error texts are pinned because the refusals report them word for word: a bare string names
// the expected struct, and an empty object names the missing field.
TEST(TrayMenuLanguageTest, PayloadTextReaderRefusesRepeatedKeys) {
  EXPECT_EQ(read_language_sync_payload(std::string_view(R"({"lang":"en"})")).value(), "en");
  EXPECT_FALSE(read_language_sync_payload(std::string_view(R"({"lang":"en","lang":"ko"})")).ok());
  auto bare = read_language_sync_payload(std::string_view(R"("en")"));
  ASSERT_FALSE(bare.ok());
  EXPECT_EQ(bare.error(), "invalid type: string \"en\", expected struct LanguageSyncPayload");
  auto missing = read_language_sync_payload(std::string_view("{}"));
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "missing field `lang`");
}

// The menu has no icon yet, so the relabel only changes the stored items, which build_tray_icon
// later reads.
TEST(TrayMenuLanguageTest, LabelsSetBeforeTheIconExistsAreTheOnesItIsBuiltWith) {
  TrayMenu menu;
  relabel_tray_menu(menu, "en");
  std::vector<std::string> texts;
  for (const auto& item : menu.items()) texts.push_back(item.text);
  EXPECT_EQ(texts, kEnglish);
}

}  // namespace
}  // namespace app
