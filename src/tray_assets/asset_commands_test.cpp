// The raw-body commands from their requests: the two body forms (raw bytes and the JSON-array
// fallback with its one-time log line), the header rules, and the order of their checks.

#include "tray_assets/asset_commands.h"

#include <gtest/gtest.h>

#include "perf_diag/log_test_support.h"
#include "tray_assets/asset_uploads.h"
#include "tray_assets/content_hash.h"
#include "tray_assets/raw_ipc_body.h"
#include "tray_assets/test_store.h"

namespace tray_assets {
namespace {

using Headers = std::vector<std::pair<std::string, std::string>>;
using shell::Json;

// The headers go into both the RawBody and the request: they are copied into the body before being
// moved into the request.
shell::CommandRequest raw_request(std::string_view body, Headers headers) {
  shell::RawBody raw{std::vector<std::uint8_t>(body.begin(), body.end()), headers};
  return shell::CommandRequest{"cmd", "main", raw, {}, std::move(headers)};
}

// The args are JSON rather than a RawBody, which sends read_raw_ipc_body down its fallback path.
shell::CommandRequest json_request(Json args, Headers headers) {
  return shell::CommandRequest{"cmd", "main", std::move(args), {}, std::move(headers)};
}

TEST(RawIpcBodyTest, BothFormsAndTheFallbackLineOnce) {
  perf_diag::testing_support::TempLogFolder logs;
  std::string storage;
  EXPECT_EQ(read_raw_ipc_body(raw_request(std::string("a\0b", 3), {}), storage).value(), std::string("a\0b", 3));
  EXPECT_EQ(read_raw_ipc_body(raw_request("", {}), storage).value(), "");
  for (Json refused : {Json::object(), Json(nullptr), Json(true), Json(3), Json("text")})
    EXPECT_EQ(read_raw_ipc_body(json_request(refused, {}), storage).error(), "expected raw body");
  // None of the refused shapes that are not arrays writes the fallback line.
  EXPECT_FALSE(std::filesystem::exists(logs.logs() / "perf.log"));

  // A JSON array of integers in 0..255 is taken as bytes; here [0, 255] gives 0x00 and 0xFF.
  EXPECT_EQ(read_raw_ipc_body(json_request(shell::parse_json("[0, 255]").value(), {}), storage).value(),
            std::string("\0\xff", 2));
  EXPECT_EQ(read_raw_ipc_body(json_request(Json::array(), {}), storage).value(), "");
  // Every element must be a plain integer in 0..255, so fractions, exponents, negative zero,
  // strings, null and nesting all fail. One bad element, as in the last case, fails the whole
  // array.
  for (const char* text : {"[256]", "[-1]", "[1.5]", "[1e2]", "[-0]", "[\"1\"]", "[null]", "[[1]]", "[{}]", "[1, 2, 300]"})
    EXPECT_EQ(read_raw_ipc_body(json_request(shell::parse_json(text).value(), {}), storage).error(),
              "expected raw body") << text;
  // Two arrays were accepted above, yet the fallback line appears only once.
  EXPECT_EQ(logs.messages("perf.log"), std::vector<std::string>{std::string(kJsonArrayFallbackLine)});
}

TEST(VisibleHeaderTest, OnlyTabAndPrintableAscii) {
  // Header names match regardless of case, as "X-Asset-Kind" shows. A value is usable only if it
  // holds nothing but tab and printable ASCII.
  auto request = raw_request("", {{"X-Asset-Kind", "original"}, {"x-tab", "a\tb"}, {"x-bad", "caf\xc3\xa9"},
                                  {"x-ctl", "a\nb"}});
  EXPECT_EQ(visible_header(request, "x-asset-kind"), "original");
  EXPECT_EQ(visible_header(request, "x-tab"), "a\tb");
  // Non-ASCII UTF-8 bytes make a value count as absent, the same as a newline does.
  EXPECT_EQ(visible_header(request, "x-bad"), std::nullopt);
  EXPECT_EQ(visible_header(request, "x-ctl"), std::nullopt);
  EXPECT_EQ(visible_header(request, "x-none"), std::nullopt);
}

// TestStore supplies `store` and the fake file system behind it.
class AssetCommandsTest : public ::testing::Test, public TestStore {};

TEST_F(AssetCommandsTest, PutChecksBodyThenKind) {
  std::string png = "png bytes";
  struct Case {
    shell::CommandRequest request;
    std::string error;  // empty: stored
  };
  // The JSON-body case is refused even though its kind is also bad, which shows the body is
  // checked first. A mime that is missing and one holding a byte that is not visible both reach
  // put_original as empty and give "unsupported-type".
  Case cases[] = {
      {json_request(Json::object(), {{"x-asset-kind", "bad"}}), "expected raw body"},
      {raw_request(png, {}), "invalid kind"},
      {raw_request(png, {{"x-asset-kind", "Original"}}), "invalid kind"},
      {raw_request(png, {{"x-asset-kind", "original"}}), "unsupported-type"},
      {raw_request(png, {{"x-asset-kind", "original"}, {"x-asset-mime", "image/p\xffng"}}), "unsupported-type"},
      {raw_request(png, {{"x-asset-kind", "thumb"}}), "invalid-id"},
      {raw_request(png, {{"x-asset-kind", "original"}, {"x-asset-mime", "image/png"}}), ""},
  };
  for (auto& c : cases) {
    auto answer = tray_asset_put(*store, c.request);
    if (c.error.empty()) {
      ASSERT_TRUE(answer.ok()) << answer.error();
      // The stored id depends only on the bytes: it is asset_id_of the content.
      EXPECT_EQ(answer.value()["id"], asset_id_of(png));
    } else {
      EXPECT_EQ(answer.error(), c.error);
    }
  }
}

TEST_F(AssetCommandsTest, ChunkChecksBodyThenOffsetThenSession) {
  // This opens a 4-byte session. Every case below fails before any bytes land, so the session
  // still expects offset 0, which is what "offset:0" reports.
  auto id = begin_upload(*store, 4, "", "bin");
  ASSERT_TRUE(id.ok());
  struct Case {
    shell::CommandRequest request;
    std::string error;
  };
  Case cases[] = {
      {json_request(Json("x"), {{"x-offset", "zz"}}), "expected raw body"},
      {raw_request("ab", {{"x-upload-id", id.value()}}), "bad-offset"},
      {raw_request("ab", {{"x-upload-id", id.value()}, {"x-offset", ""}}), "bad-offset"},
      {raw_request("ab", {{"x-upload-id", id.value()}, {"x-offset", "-0"}}), "bad-offset"},
      {raw_request("ab", {{"x-upload-id", id.value()}, {"x-offset", "\xff"}}), "bad-offset"},
      {raw_request("ab", {{"x-offset", "0"}}), "no-session"},
      {raw_request("ab", {{"x-upload-id", id.value() + "\x01"}, {"x-offset", "0"}}), "no-session"},
      {raw_request("ab", {{"x-upload-id", id.value()}, {"x-offset", "1"}}), "offset:0"},
  };
  // Each case has exactly one fault beyond those already checked, so its error shows the order of
  // the checks: body, then offset, then session.
  for (auto& c : cases) EXPECT_EQ(tray_asset_upload_chunk(*store, c.request).error(), c.error);
  // "+0" parses as offset zero, while "-0" was refused above. The answer 2 is the session's new
  // offset after the two bytes.
  EXPECT_EQ(tray_asset_upload_chunk(*store, raw_request("ab", {{"x-upload-id", id.value()}, {"x-offset", "+0"}})).value(),
            Json(2));
}

}  // namespace
}  // namespace tray_assets
