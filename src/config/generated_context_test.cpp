// Proves the generated context carries the window "main" as docking expects it, an open pattern
// that admits only whole allowed addresses, the seven-directive policy, a usable default window
// icon, and a page server and grant wired to the packaged tables.

#include "config/generated_context.h"

#include <optional>
#include <regex>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "config/asset_table.h"
#include "config/content_security_policy.h"
#include "config/program_icons.h"

namespace config {
namespace {

using ::testing::ElementsAre;
using ::testing::Contains;

// Pins the identity strings and the version parsed from kVersion, so a change to any of those
// constants must be mirrored here.
TEST(GeneratedContext, IdentityAndPackage) {
  shell::Context context = generated_context();
  EXPECT_EQ(context.product_name, "Ombrelute");
  EXPECT_EQ(context.version, "1.4.5");
  EXPECT_EQ(context.identifier, "com.ombrelute.app");
  PackageInfo package = package_info();
  EXPECT_EQ(package.name, "Ombrelute");
  EXPECT_EQ(package.version.major, 1u);
  EXPECT_EQ(package.version.minor, 4u);
  EXPECT_EQ(package.version.patch, 5u);
  EXPECT_EQ(package.authors, "Quorvellian");
  EXPECT_EQ(package.short_name, "app");
}

// The sizes and flags asserted are exactly those main_window sets; its comments give why the width
// is 361 and drag-and-drop is off.
TEST(GeneratedContext, MainWindowStartsHiddenTransparentAndUndecorated) {
  shell::Context context = generated_context();
  ASSERT_EQ(context.windows.size(), 1u);
  const shell::WindowConfig& window = context.windows[0];
  EXPECT_EQ(window.label, "main");
  EXPECT_EQ(window.url, "index.html");
  EXPECT_EQ(window.title, "Ombrelute");
  EXPECT_EQ(window.width, 361);
  EXPECT_EQ(window.height, 800);
  EXPECT_FALSE(window.x.has_value());
  EXPECT_FALSE(window.y.has_value());
  // Each flag carries its name so a failing expectation reports which one; value is copied from
  // the window when the array is built.
  struct Flag {
    const char* name;
    bool value;
    bool expected;
  };
  const Flag flags[] = {
      {"create", window.create, true},           {"center", window.center, false},
      {"visible", window.visible, false},        {"transparent", window.transparent, true},
      {"decorations", window.decorations, false}, {"shadow", window.shadow, false},
      {"resizable", window.resizable, false},    {"minimizable", window.minimizable, false},
      {"maximizable", window.maximizable, true}, {"closable", window.closable, true},
      {"focus", window.focus, true},             {"focusable", window.focusable, true},
      {"always_on_top", window.always_on_top, false}, {"skip_taskbar", window.skip_taskbar, false},
      {"drag_drop_enabled", window.drag_drop_enabled, false}, {"devtools", window.devtools, false},
      {"zoom_hotkeys_enabled", window.zoom_hotkeys_enabled, false}, {"incognito", window.incognito, false},
  };
  for (const Flag& flag : flags) EXPECT_EQ(flag.value, flag.expected) << flag.name;
}

TEST(GeneratedContext, OpenPatternAdmitsOnlyWholeAllowedAddresses) {
  const std::regex pattern(generated_context().open_pattern, std::regex::ECMAScript);
  struct Case {
    std::string address;
    bool opens;
  };
  const Case cases[] = {
      {"https://example.com/a?b=c#d", true},
      {"http://localhost:8080", true},
      {"mailto:someone@example.com", true},
      {"tel:+821012345678", true},
      {"appstream://com.ombrelute.app", true},
      {"ms-windows-store://pdp/?productid=X", true},
      {"https://exa mple.com", false},
      {"https://example.com\tx", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"see https://example.com", false},
      {"https://example.com and more", false},
      {"https://", false},
      {"appstream:", false},
      {"HTTPS://example.com", false},
      {"", false},
  };
  // regex_search, not regex_match: the pattern itself must anchor both ends.
  for (const Case& c : cases) EXPECT_EQ(std::regex_search(c.address, pattern), c.opens) << c.address;
}

TEST(ContentSecurityPolicy, SevenDirectivesInOrder) {
  // Round-trips the printed policy through the parser, so this checks the directive order and that
  // printing and parsing agree.
  std::vector<Directive> directives = parse_content_security_policy(configured_content_security_policy());
  std::vector<std::string> names;
  for (const Directive& directive : directives) names.push_back(directive.name);
  EXPECT_THAT(names, ElementsAre("default-src", "script-src", "style-src", "img-src", "connect-src", "font-src",
                                 "frame-src"));
  // Indices follow the order asserted above: 1 is script-src, 3 img-src, 4 connect-src, 5
  // font-src, 6 frame-src.
  EXPECT_THAT(directives[1].sources, ElementsAre("'self'", "'unsafe-inline'", "'unsafe-eval'"));
  EXPECT_THAT(directives[3].sources, ElementsAre("'self'", "data:", "blob:", "https://icons.duckduckgo.com",
                                                 "https://www.google.com", "http://omasset.localhost", "omasset:"));
  // The default build names no analytics endpoint and no notices feed, and then neither host may be reached.
  std::vector<std::string> connections = {"'self'", "ws:", "wss:", "http://127.0.0.1:3000", "http://localhost:3000",
                                          "ipc://localhost"};
  // Adds the same optional origins the policy adds, so the expectation holds for builds that set
  // the analytics endpoint or the notices feed as well as for the default build.
  if (std::optional<std::string> analytics = https_origin_of(analytics_endpoint())) connections.push_back(*analytics);
  if (std::optional<std::string> feed = https_origin_of(notices_feed_url())) connections.push_back(*feed);
  EXPECT_EQ(directives[4].sources, connections);
  EXPECT_THAT(directives[5].sources, ElementsAre("'self'", "data:"));
  // No frames at all: a frame of our origin could reach the page's bridge.
  EXPECT_THAT(directives[6].sources, ElementsAre("'none'"));
}

// An analytics endpoint set at build time opens connect-src to its origin alone, and only when it
// is a plain https address.
TEST(ContentSecurityPolicy, AnalyticsEndpointOrigin) {
  struct Case {
    std::string_view address;
    std::optional<std::string> origin;
  };
  const std::vector<Case> cases = {
      {"https://stats.example.org/api/send", "https://stats.example.org"},
      {"https://stats.example.org:8443/api/send?x=1", "https://stats.example.org:8443"},
      {"https://stats.example.org", "https://stats.example.org"},
      {"https://stats.example.org#frag", "https://stats.example.org"},
      {"http://stats.example.org/api/send", std::nullopt},
      {"HTTPS://stats.example.org/api/send", std::nullopt},
      {"https:///api/send", std::nullopt},
      {"https://user@evil.example/api/send", std::nullopt},
      {"https://a b/api/send", std::nullopt},
      {"https://*.example.org/api/send", std::nullopt},
      {"https://stats.example.org; script-src https://evil.example", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(https_origin_of(c.address), c.origin) << c.address;
}

TEST(ContentSecurityPolicy, ParseKeepsTheFirstOfARepeatedDirective) {
  // The segments are " ", "Script-Src 'self' ", "", " script-src * " and "img-src ": the blank
  // ones are dropped, the second script-src is skipped, and img-src keeps no sources, so printing
  // gives the bare name.
  std::vector<Directive> directives = parse_content_security_policy(" ;Script-Src 'self' ;; script-src * ;img-src ");
  ASSERT_EQ(directives.size(), 2u);
  EXPECT_EQ(directives[0].name, "script-src");
  EXPECT_THAT(directives[0].sources, ElementsAre("'self'"));
  EXPECT_EQ(directives[1].name, "img-src");
  EXPECT_EQ(format_content_security_policy(directives), "script-src 'self'; img-src");
}

TEST(GeneratedContext, DefaultWindowIconIsTheSixteenPixelArtwork) {
  const shell::Image& icon = generated_context().default_window_icon;
  ASSERT_EQ(icon.width, 16u);
  ASSERT_EQ(icon.height, 16u);
  // 16 by 16 pixels at four bytes each give 1024 bytes.
  ASSERT_EQ(icon.rgba.size(), 1024u);
  // Pixels run row by row, four bytes each with alpha last: alpha(8, 8) reads index (8 * 16 + 8) *
  // 4 + 3 = 547.
  auto alpha = [&](int x, int y) { return icon.rgba[static_cast<std::size_t>(y * 16 + x) * 4 + 3]; };
  EXPECT_EQ(alpha(0, 0), 0) << "the tile's rounded corner is transparent";
  EXPECT_EQ(alpha(8, 8), 255) << "the tile's middle is opaque";

  std::span<const std::uint8_t> png = program_icon_png();
  ASSERT_GT(png.size(), 24u);
  EXPECT_EQ(std::string(png.begin(), png.begin() + 8), "\x89PNG\r\n\x1a\n");
  // Reads four bytes as a big-endian number; offsets 16 and 20 are the width and height fields of
  // the PNG header chunk, and 24 and 25 its bit depth and colour type.
  auto be32 = [&](std::size_t at) { return (png[at] << 24) | (png[at + 1] << 16) | (png[at + 2] << 8) | png[at + 3]; };
  EXPECT_EQ(be32(16), 256);
  EXPECT_EQ(be32(20), 256);
  EXPECT_EQ(png[24], 8) << "8 bits a channel";
  EXPECT_EQ(png[25], 6) << "RGBA";
}

TEST(GeneratedContext, ServesPagesAndChecksTheGrant) {
  shell::Context context = generated_context();
  ASSERT_TRUE(context.serve_page);
  // "/" loses its trailing slash, resolves to "index.html" and is looked up as "/index.html"
  // first.
  shell::PageResponse response = context.serve_page({"GET", "/"});
  // The packaged table is empty when the build had no exported front end, so the expected status
  // depends on whether an index was packaged.
  if (packaged_front_end().get("/index.html")) {
    EXPECT_EQ(response.status, 200);
    EXPECT_THAT(response.headers, Contains(std::pair<std::string, std::string>("Content-Type", "text/html")));
  } else {
    EXPECT_EQ(response.status, 404);
  }
  ASSERT_TRUE(context.permission_allows);
  // Expects the grant to let the integrated-board window take focus but not hide it.
  EXPECT_TRUE(context.permission_allows("integrated-board", "plugin:window|set_focus"));
  EXPECT_FALSE(context.permission_allows("integrated-board", "plugin:window|hide"));
}

}  // namespace
}  // namespace config
