// Proves the manifest's checks in their order with the exact error texts, its reading rules
// (unknown keys, absent thumbnails, wrong types, hostile nesting), its JSON form, equality, the
// export request's record and the WebP signature test.

#include "backup_archive/manifest.h"

#include <functional>

#include <gtest/gtest.h>

#include "backup_archive/archive_test_support.h"
#include "backup_archive/webp_signature.h"

namespace backup_archive {
namespace {

using testing::stored_file;

// A well-formed lower-case 64-digit digest, used where the actual content does not matter.
const std::string kDigest(64, 'a');

// Two stored files: the first has a thumbnail and the second has none. Each test case edits a
// fresh copy.
Manifest valid_manifest() {
  return testing::manifest_for("payload", {stored_file("one", "png", "thumb"), stored_file("two", "jpg")});
}

// Renders a failure in the form the cases compare against, for example "invalid:manifest-kind".
std::string outcome(const ArchiveResult<void>& status) { return status.ok() ? "ok" : render_archive_error(status.error()); }

// Each case changes one thing and names the first check that must fail. Cases that change several
// fields at once pin the order: version 2 with a bad kind and digest must still be
// "newer-version".
TEST(ValidateManifestTest, ChecksInOrder) {
  struct Case {
    const char* what;
    std::function<void(Manifest&)> change;
    const char* expected;
  };
  const Case cases[] = {
      {"valid", [](Manifest&) {}, "ok"},
      {"empty assets", [](Manifest& m) { m.assets.clear(); }, "ok"},
      {"other format, any version", [](Manifest& m) { m.format = "zip"; m.format_version = 9; }, "invalid:manifest-format"},
      {"version 2 before kind and digests",
       [](Manifest& m) { m.format_version = 2; m.kind = "x"; m.data.sha256 = "X"; }, "newer-version"},
      {"version 0", [](Manifest& m) { m.format_version = 0; }, "invalid:manifest-version"},
      {"kind", [](Manifest& m) { m.kind = "partial"; }, "invalid:manifest-kind"},
      {"app version 64 bytes", [](Manifest& m) { m.app_version = std::string(64, 'v'); }, "ok"},
      {"app version 65 bytes", [](Manifest& m) { m.app_version = std::string(65, 'v'); }, "invalid:manifest-app-version"},
      {"empty data", [](Manifest& m) { m.data.bytes = 0; }, "invalid:manifest-size"},
      {"data 64 MiB", [](Manifest& m) { m.data.bytes = 67'108'864; }, "ok"},
      {"data one more", [](Manifest& m) { m.data.bytes = 67'108'865; }, "limit:data"},
      {"data digest upper case", [](Manifest& m) { m.data.sha256 = std::string(64, 'A'); }, "invalid:manifest-sha256"},
      {"data digest 63", [](Manifest& m) { m.data.sha256 = std::string(63, 'a'); }, "invalid:manifest-sha256"},
      {"data digest 65", [](Manifest& m) { m.data.sha256 = std::string(65, 'a'); }, "invalid:manifest-sha256"},
      {"thumbnail name as asset", [](Manifest& m) { m.assets[0].name = m.assets[0].name.substr(0, 32) + ".thumb.webp"; },
       "invalid:manifest-name"},
      {"path in name", [](Manifest& m) { m.assets[0].name = "../" + m.assets[0].name; }, "invalid:manifest-name"},
      {"upper-case extension", [](Manifest& m) { m.assets[0].name = m.assets[0].name.substr(0, 33) + "PNG"; },
       "invalid:manifest-name"},
      {"duplicate", [](Manifest& m) { m.assets.push_back(m.assets[1]); }, "invalid:manifest-duplicate"},
      {"empty asset", [](Manifest& m) { m.assets[1].bytes = 0; }, "invalid:manifest-size"},
      {"asset 200 MiB", [](Manifest& m) { m.assets[1].bytes = 209'715'200; }, "ok"},
      {"asset one more", [](Manifest& m) { m.assets[1].bytes = 209'715'201; }, "limit:asset"},
      {"asset digest", [](Manifest& m) { m.assets[1].sha256[63] = 'G'; }, "invalid:manifest-sha256"},
      {"id differs from digest", [](Manifest& m) { m.assets[1].sha256[0] = m.assets[1].sha256[0] == 'a' ? 'b' : 'a'; },
       "invalid:manifest-id"},
      {"empty thumb", [](Manifest& m) { m.assets[0].thumb->bytes = 0; }, "invalid:manifest-size"},
      {"thumb 4 MiB", [](Manifest& m) { m.assets[0].thumb->bytes = 4'194'304; }, "ok"},
      {"thumb one more", [](Manifest& m) { m.assets[0].thumb->bytes = 4'194'305; }, "limit:thumb"},
      {"thumb digest", [](Manifest& m) { m.assets[0].thumb->sha256 = "x"; }, "invalid:manifest-sha256"},
      {"same id, one thumb",
       [](Manifest& m) { m.assets[1] = m.assets[0]; m.assets[1].name[33] = 'j'; m.assets[1].thumb.reset(); }, "ok"},
      {"same id, two thumbs",
       [](Manifest& m) { m.assets[1] = m.assets[0]; m.assets[1].name[33] = 'j'; }, "invalid:manifest-duplicate-thumb"},
  };
  // Each case starts from a fresh valid manifest, so no change carries over into the next case.
  for (const Case& c : cases) {
    Manifest manifest = valid_manifest();
    c.change(manifest);
    EXPECT_EQ(outcome(validate_manifest(manifest)), c.expected) << c.what;
  }
}

// Builds `count` assets with small distinct ids, each of which passes every per-asset check. This
// isolates the entry count as the only rule that can fail.
TEST(ValidateManifestTest, EntryLimitCountsThumbnails) {
  auto with_assets = [](std::size_t count, bool thumbs) {
    Manifest manifest = valid_manifest();
    manifest.assets.clear();
    for (std::size_t i = 0; i < count; ++i) {
      char id[33];
      // Writes `i` as 32 lower-case hex digits with leading zeros; `id` holds those 32 digits plus
      // the terminator.
      std::snprintf(id, sizeof id, "%032zx", i);
      // The digest is the id followed by 32 zeros: 64 hex digits whose first half equals the id,
      // so "manifest-id" passes.
      AssetEntry entry{std::string(id) + ".bin", 1, std::string(id) + std::string(32, '0'), std::nullopt};
      if (thumbs) entry.thumb = FileSum{1, kDigest};
      manifest.assets.push_back(entry);
    }
    return outcome(validate_manifest(manifest));
  };
  // 65,532 assets plus the two fixed entries reach the cap of 65,534 exactly.
  EXPECT_EQ(with_assets(65'532, false), "ok");
  EXPECT_EQ(with_assets(65'533, false), "limit:entries");
  // With thumbnails each asset counts twice: 2 + 2 × 32,766 = 65,534 passes, and one more asset
  // makes 65,536.
  EXPECT_EQ(with_assets(32'766, true), "ok");
  EXPECT_EQ(with_assets(32'767, true), "limit:entries");
}

// Round trip: the written text must read back to an equal manifest, and each thumbnail form must
// appear (null for the second asset, a five-byte object for the first).
TEST(ManifestTextTest, WritesKeysInOrderAndReadsBack) {
  Manifest manifest = valid_manifest();
  std::string text = manifest_text(manifest);
  // An exact prefix proves the key order. The `createdAt` and `appVersion` values come from the
  // test support's manifest.
  EXPECT_TRUE(text.starts_with("{\"format\":\"ombrelute-backup\",\"formatVersion\":1,\"kind\":\"full-backup\","
                              "\"createdAt\":1776000000000,\"appVersion\":\"1.4.5\",\"data\":{\"bytes\":"))
      << text;
  EXPECT_NE(text.find("\"thumb\":null}"), std::string::npos);
  EXPECT_NE(text.find("\"thumb\":{\"bytes\":5,\"sha256\":\""), std::string::npos);
  auto read = manifest_from_text(text);
  ASSERT_TRUE(read.ok()) << render_archive_error(read.error());
  EXPECT_EQ(read.value(), manifest);
}

// The reader's outcome for a manifest text, built by replacing part of a valid one.
std::string read_outcome(const std::string& text) {
  // Runs the full reader, so the result shows which stage refused the text.
  auto read = manifest_from_text(text);
  return read.ok() ? "ok" : render_archive_error(read.error());
}

// The `EXPECT_NE` reports which search text was not found, so a case whose splice misses is not
// silently run on the unchanged text.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return text.replace(at, from.size(), to);
}

// Each case alters one piece of a valid text and names the stage that refuses it: JSON, format,
// version, fields or validation.
TEST(ManifestFromTextTest, ReadingRules) {
  const std::string valid = manifest_text(valid_manifest());
  // The second asset is the last one and has no thumbnail, so the text ends its asset list with
  // exactly this; the cases splice into it.
  const std::string second_asset_thumb = "\"thumb\":null}]";
  struct Case {
    const char* what;
    std::string text;
    const char* expected;
  };
  const Case cases[] = {
      {"not JSON", "{", "invalid:manifest-json"},
      {"array", "[1]", "invalid:manifest-json"},
      {"format missing", replaced(valid, "\"format\":\"ombrelute-backup\",", ""), "invalid:manifest-format"},
      {"format not text", replaced(valid, "\"ombrelute-backup\"", "1"), "invalid:manifest-format"},
      {"version missing", replaced(valid, "\"formatVersion\":1,", ""), "invalid:manifest-version"},
      {"version 2", replaced(valid, "\"formatVersion\":1", "\"formatVersion\":2"), "newer-version"},
      {"version 0", replaced(valid, "\"formatVersion\":1", "\"formatVersion\":0"), "invalid:manifest-version"},
      {"version text", replaced(valid, "\"formatVersion\":1", "\"formatVersion\":\"1\""), "invalid:manifest-version"},
      {"version fraction", replaced(valid, "\"formatVersion\":1", "\"formatVersion\":1.5"), "invalid:manifest-version"},
      {"extra manifest key", replaced(valid, "{\"format\"", "{\"x\":1,\"format\""), "invalid:manifest-fields"},
      {"extra asset key", replaced(valid, second_asset_thumb, "\"thumb\":null,\"x\":0}]"), "invalid:manifest-fields"},
      {"extra thumb key", replaced(valid, "\"thumb\":{\"bytes\"", "\"thumb\":{\"x\":0,\"bytes\""),
       "invalid:manifest-fields"},
      {"thumb absent", replaced(valid, "," + second_asset_thumb, "}]"), "ok"},
      {"negative created", replaced(valid, "1776000000000", "-1"), "invalid:manifest-fields"},
      {"created beyond 64 bits", replaced(valid, "1776000000000", "18446744073709551616"), "invalid:manifest-fields"},
      {"created fraction", replaced(valid, "1776000000000", "1.5"), "invalid:manifest-fields"},
      {"assets not a list", replaced(valid, "\"assets\":[", "\"assets\":{\"a\":[") + "}", "invalid:manifest-fields"},
      {"app version missing", replaced(valid, "\"appVersion\":\"1.4.5\",", ""), "invalid:manifest-fields"},
      // A key named twice could mean two things to two readers; the shared JSON reader refuses it.
      {"repeated key", replaced(valid, "{\"format\"", "{\"kind\":\"x\",\"format\""), "invalid:manifest-json"},
      {"validation runs", replaced(valid, "\"kind\":\"full-backup\"", "\"kind\":\"other\""), "invalid:manifest-kind"},
  };
  // `c.what` labels the failing case in the test output.
  for (const Case& c : cases) EXPECT_EQ(read_outcome(c.text), c.expected) << c.what;
}

// 1 MiB of unclosed brackets and 200,000 balanced levels must both be refused as JSON. Inside an
// object that already has a valid format and version, only the "invalid:" prefix is checked.
TEST(ManifestFromTextTest, HostileNestingIsRefusedWithoutACrash) {
  EXPECT_EQ(read_outcome(std::string(1 << 20, '[')), "invalid:manifest-json");
  std::string nested = std::string(200'000, '[') + std::string(200'000, ']');
  EXPECT_EQ(read_outcome(nested), "invalid:manifest-json");
  std::string in_object = "{\"format\":\"ombrelute-backup\",\"formatVersion\":1,\"x\":" + nested + "}";
  EXPECT_EQ(read_outcome(in_object).substr(0, 8), "invalid:");
}

// Keys a manifest does not have, `count` of them, spliced in after the given opening.
std::string with_extra_keys(const std::string& text, const std::string& opening, std::size_t count) {
  // Each key is followed by a comma and inserted straight after `opening`, so the original key
  // that came next keeps the text valid JSON.
  std::string keys;
  for (std::size_t i = 0; i < count; ++i) keys += "\"x" + std::to_string(i) + "\":0,";
  return replaced(text, opening, opening + keys);
}

// The JSON reader caps the number of members. Text past the cap is refused while parsing; text
// under it parses and is refused by the record readers.
TEST(ManifestFromTextTest, ManyKeysAreRefusedWhileBeingRead) {
  const std::string valid = manifest_text(valid_manifest());
  struct Case {
    const char* what;
    std::string text;
    const char* expected;
  };
  const Case cases[] = {
      // Past the member cap the text is refused as JSON, before any record is read.
      {"150,000 manifest keys", with_extra_keys(valid, "{", 150'000), "invalid:manifest-json"},
      {"150,000 asset keys", with_extra_keys(valid, "[{", 150'000), "invalid:manifest-json"},
      // Below it they are read, and refused as fields the records do not have.
      {"9,000 manifest keys", with_extra_keys(valid, "{", 9'000), "invalid:manifest-fields"},
      {"9,000 thumbnail keys", with_extra_keys(valid, "\"thumb\":{", 9'000), "invalid:manifest-fields"},
  };
  for (const Case& c : cases) EXPECT_EQ(read_outcome(c.text), c.expected) << c.what;
}

// Changing any one of these fields, including a nested thumbnail field, must make the manifests
// unequal.
TEST(ManifestEqualityTest, ComparesEveryField) {
  Manifest a = valid_manifest();
  EXPECT_EQ(a, valid_manifest());
  std::vector<std::function<void(Manifest&)>> changes = {
      [](Manifest& m) { m.created_at += 1; },
      [](Manifest& m) { m.app_version = "1.4.6"; },
      [](Manifest& m) { m.data.bytes += 1; },
      [](Manifest& m) { m.assets.pop_back(); },
      [](Manifest& m) { m.assets[0].thumb.reset(); },
      [](Manifest& m) { m.assets[0].thumb->sha256 = kDigest; },
      [](Manifest& m) { m.assets[1].bytes += 1; },
  };
  for (const auto& change : changes) {
    Manifest b = valid_manifest();
    change(b);
    EXPECT_NE(a, b);
  }
}

// Extra keys are ignored; a missing or mistyped key yields the reader's own description as the
// error text.
TEST(ExportAssetTest, ReadsNameAndThumbIgnoringOtherKeys) {
  auto read = [](const char* text) {
    auto asset = read_export_asset(shell::Json::parse(text));
    return asset.ok() ? asset.value().name + (asset.value().thumb ? "+thumb" : "") : asset.error();
  };
  EXPECT_EQ(read(R"({"name":"a.png","thumb":true})"), "a.png+thumb");
  EXPECT_EQ(read(R"({"name":"a.png","thumb":false,"extra":[1]})"), "a.png");
  EXPECT_EQ(read(R"({"name":"a.png"})"), "missing field `thumb`");
  EXPECT_EQ(read(R"({"name":"a.png","thumb":1})"), "invalid type: integer `1`, expected a boolean");
}

// `minimal` is the smallest accepted form: "RIFF", a little-endian size of 12 (20 bytes minus the
// first 8), "WEBP", a "VP8 " chunk tag and a zero chunk size.
TEST(IsWebpTest, SignatureTable) {
  std::string minimal = std::string("RIFF\x0c\0\0\0WEBPVP8 \0\0\0\0", 20);
  EXPECT_TRUE(is_webp(minimal));
  // `is_webp` also applies the 4 MiB thumbnail cap: 4,194,304 bytes passes and one more byte
  // fails.
  EXPECT_TRUE(is_webp(testing::webp_bytes(4'194'304)));
  EXPECT_FALSE(is_webp(testing::webp_bytes(4'194'305)));
  EXPECT_FALSE(is_webp(minimal.substr(0, 19)));
  std::string lossless = minimal;
  // The lossless chunk tag "VP8L" is accepted in place of "VP8 ".
  lossless.replace(12, 4, "VP8L");
  EXPECT_TRUE(is_webp(lossless));
  struct Case {
    std::size_t at;
    char byte;
  };
  // Each single-byte change to the signature, the RIFF size, the chunk tag or the chunk size must
  // be refused.
  for (Case c : {Case{0, 'r'}, Case{4, '\x0d'}, Case{8, 'w'}, Case{15, 'Y'}, Case{16, '\x01'}}) {
    std::string changed = minimal;
    changed[c.at] = c.byte;
    EXPECT_FALSE(is_webp(changed)) << c.at;
  }
  // A PNG signature padded to 24 bytes must be refused.
  EXPECT_FALSE(is_webp("\x89PNG\r\n\x1a\n0000000000000000"));
}

}  // namespace
}  // namespace backup_archive
