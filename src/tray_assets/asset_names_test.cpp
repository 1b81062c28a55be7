// The name grammars of the tray store, as tables: asset ids, asset names, canonical extensions,
// image MIME types, thumbnail names and where a name lives under the folder.

#include "tray_assets/asset_names.h"

#include <gtest/gtest.h>

namespace tray_assets {
namespace {

// Begins "01", so its files live in the "01" subfolder, as the path test at the end expects.
const std::string kId = "0123456789abcdef0123456789abcdef";

TEST(AssetNamesTest, AssetIdIsThirtyTwoLowerCaseHexDigits) {
  struct Case {
    std::string text;
    bool valid;
  };
  // Lengths 31 and 33, an upper-case digit, a non-hex 'g' and a leading "../" are each refused.
  const Case cases[] = {
      {kId, true},
      {"ffffffffffffffffffffffffffffffff", true},
      {kId.substr(0, 31), false},
      {kId + "0", false},
      {"0123456789ABCDEF0123456789abcdef", false},
      {"0123456789abcdeg0123456789abcdef", false},
      {"", false},
      {"../3456789abcdef0123456789abcdef", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_asset_id(c.text), c.valid) << c.text;
}

TEST(AssetNamesTest, AssetIdIsTheFirstSixteenDigestBytesHighDigitFirst) {
  Sha256Digest digest{};
  // i * 17 makes byte i read as a doubled hex digit for i up to 15 (10 * 17 = 170 = 0xaa). The
  // expected id is therefore the digits in order, and bytes 16 and up must not appear in it.
  for (std::size_t i = 0; i < digest.size(); ++i) digest[i] = static_cast<std::uint8_t>(i * 17);
  EXPECT_EQ(asset_id_hex(digest), "00112233445566778899aabbccddeeff");
}

TEST(AssetNamesTest, ParseAssetName) {
  struct Case {
    std::string name;
    std::optional<std::string> ext;  // none: refused
  };
  // Names are never canonicalised on parse, so each accepted case keeps its extension as written,
  // and ".PNG" and ". png" are refused rather than lowered.
  const Case cases[] = {
      {kId + ".png", "png"},
      {kId + ".jpeg", "jpeg"},
      {kId + ".bin", "bin"},
      {kId + ".abcdefghij", "abcdefghij"},
      {kId + ".7z", "7z"},
      {kId + ".PNG", std::nullopt},
      {kId + ".", std::nullopt},
      {kId + ".tar.gz", std::nullopt},
      {kId + "..png", std::nullopt},
      {kId + ".abcdefghijk", std::nullopt},
      {kId + ".thumb.webp", std::nullopt},
      {kId + ". png", std::nullopt},
      {kId, std::nullopt},
      {"0123456789ABCDEF0123456789abcdef.png", std::nullopt},
      {kId.substr(0, 31) + ".png", std::nullopt},
      {"../" + kId.substr(3) + ".png", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    auto parsed = parse_asset_name(c.name);
    // ASSERT ends the test at the first wrong accept or refuse, so the dereferences below never
    // meet an empty optional.
    ASSERT_EQ(parsed.has_value(), c.ext.has_value()) << c.name;
    if (!parsed) continue;
    EXPECT_EQ(parsed->id, kId);
    EXPECT_EQ(parsed->ext, *c.ext);
  }
}

TEST(AssetNamesTest, CanonicalExt) {
  // " .PNG " and "..Mp4" show trimming, dot dropping and lower-casing together; "é" is not ASCII
  // and gives "bin", and "bin" maps to itself.
  const std::pair<std::string, std::string> cases[] = {
      {"png", "png"},      {" .PNG ", "png"},    {"..Mp4", "mp4"},   {"\tJPEG\n", "jpeg"},
      {"abcdefghij", "abcdefghij"},             {"...", "bin"},      {"", "bin"},
      {"abcdefghijk", "bin"}, {"tar.gz", "bin"}, {"p g", "bin"},      {"png/", "bin"},
      {"é", "bin"},        {"bin", "bin"},
  };
  for (const auto& [text, ext] : cases) EXPECT_EQ(canonical_ext(text), ext) << "'" << text << "'";
}

TEST(AssetNamesTest, MimeToExt) {
  // A type with parameters, such as "image/png; charset=x", answers none, as do types outside the
  // image list.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"image/png", "png"},   {"image/jpeg", "jpg"},  {"image/jpg", "jpg"},         {"image/pjpeg", "jpg"},
      {"image/webp", "webp"}, {"image/gif", "gif"},   {"image/bmp", "bmp"},         {"image/svg+xml", "svg"},
      {"image/avif", "avif"}, {" IMAGE/JPEG ", "jpg"}, {" Image/PNG ", "png"},
      {"image/tiff", std::nullopt}, {"image/heic", std::nullopt}, {"", std::nullopt},
      {"image/png; charset=x", std::nullopt}, {"text/plain", std::nullopt},
  };
  for (const auto& [mime, ext] : cases) EXPECT_EQ(mime_to_ext(mime), ext) << "'" << mime << "'";
}

TEST(AssetNamesTest, ThumbnailNameAndPath) {
  EXPECT_EQ(thumbnail_name(kId), kId + ".thumb.webp");
  // kId begins "01", hence the "01" subfolder under the store folder.
  EXPECT_EQ(asset_path("/data/tray-assets", kId, kId + ".png"), "/data/tray-assets/01/" + kId + ".png");
}

}  // namespace
}  // namespace tray_assets
