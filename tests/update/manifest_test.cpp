/*
 * Feeds JSON text to the desktop and Android manifest parsers and compares the outcome with a
 * complete release or with an exact error. The two builder functions return documents that parse,
 * and most refusal cases change one field of such a document, so the expected error can be traced
 * to that field. Both parsers also receive kOrigin, because a download address on another host is
 * refused as blocked rather than as malformed. The last test calls the text helpers directly and
 * fixes how they trim, drop control characters and count length.
 */
#include "update/manifest.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace corvane::update {
namespace {

using Json = nlohmann::ordered_json;

const UpdateOrigin kOrigin{"updates.example.com", "https", 443};
const std::string kPackage = "https://updates.example.com/corvane-0.3.0.bin";

// The platform key comes from the parser's own constant, so the accepted cases follow it if it
// changes. A caller can replace the whole platform entry while keeping the other fields valid.
Json desktop(Json entry = Json{{"signature", "c2lnbmF0dXJl"}, {"url", kPackage}}) {
  return Json{{"version", "0.3.0"},
              {"notes", "Fixes"},
              {"pub_date", "2026-12-01"},
              {"platforms", {{std::string(kManifestPlatformKey), std::move(entry)}}}};
}

// The digest is written in upper case on purpose: the parsed payload is expected in lower case,
// which shows that the parser normalises it.
Json android() {
  return Json{{"version", "1.2.0"},
              {"versionCode", 1002000},
              {"url", "https://updates.example.com/c.apk"},
              {"sha256", std::string(64, 'A')},
              {"size", 1000}};
}

TEST(UpdateManifest, AValidDesktopManifestBecomesARelease) {
  // The spaces around the signature must be trimmed, giving "c2ln", and the additional key inside
  // the entry must be ignored rather than refused.
  Json manifest = desktop(Json{{"url", kPackage}, {"signature", "  c2ln  "}, {"extra", {1, 2}}});
  manifest["version"] = " \u00a00.3.0\t";
  manifest["unknown"] = {{"deep", true}};
  manifest["platforms"]["windows-x86_64"] = 5;  // other keys are not read
  const auto release = parse_desktop_manifest(manifest.dump(), kOrigin);
  ASSERT_TRUE(release) << release.error().message;
  EXPECT_EQ(*release, (UpdateRelease{"0.3.0", "Fixes", "2026-12-01", WindowsPayload{kPackage, "c2ln"}}));

  // Leaves out both optional fields and reverses the key order. Missing notes become an empty
  // string, while a missing date stays nullopt.
  Json bare = Json{{"platforms", {{std::string(kManifestPlatformKey), {{"signature", "s"}, {"url", kPackage}}}}},
                   {"version", "0.3.0"}};
  EXPECT_EQ(*parse_desktop_manifest(bare.dump(), kOrigin),
            (UpdateRelease{"0.3.0", "", std::nullopt, WindowsPayload{kPackage, "s"}}));
}

TEST(UpdateManifest, DesktopRefusals) {
  // 30,000 opening and 30,000 closing brackets make 60,000 bytes. That is under the 65,536-byte
  // limit, so the size check does not catch it, and the deep nesting has to come back as an
  // ordinary JSON error.
  std::string nested;
  for (int i = 0; i < 30'000; ++i) nested += "[";
  for (int i = 0; i < 30'000; ++i) nested += "]";
  // Builds a new valid manifest on each call, so a change made for one case cannot leak into the
  // next.
  auto with = [](auto change) {
    Json manifest = desktop();
    change(manifest);
    return manifest.dump();
  };
  // The first body is 65,537 spaces, which is not JSON either, so expecting "too large" fixes the
  // order: size is checked before parsing. A missing or wrongly typed field counts as a JSON
  // error, while a string with unacceptable content names its field. A repeated key is refused
  // instead of one value being picked. The version with a NUL passes its length of 6 explicitly,
  // since the literal would otherwise stop at 0.3.0.
  const struct {
    std::string body;
    UpdateError error;
  } cases[] = {
      {std::string(65'537, ' '), invalid_manifest("too large")},
      {"", invalid_manifest("JSON")},
      {"[]", invalid_manifest("JSON")},
      {nested, invalid_manifest("JSON")},
      {R"({"version":"0.3.0","version":"0.4.0","platforms":{}})", invalid_manifest("JSON")},
      {with([](Json& m) { m.erase("platforms"); }), invalid_manifest("JSON")},
      {with([](Json& m) { m["version"] = 3; }), invalid_manifest("JSON")},
      {with([](Json& m) { m["notes"] = true; }), invalid_manifest("JSON")},
      {with([](Json& m) { m["platforms"][std::string(kManifestPlatformKey)].erase("url"); }), invalid_manifest("JSON")},
      {with([](Json& m) { m["platforms"][std::string(kManifestPlatformKey)] = "x"; }), invalid_manifest("JSON")},
      {with([](Json& m) { m["version"] = "v0.3.0"; }), invalid_manifest("version")},
      {with([](Json& m) { m["version"] = "0.3"; }), invalid_manifest("version")},
      {with([](Json& m) { m["version"] = std::string("0.3.0\0", 6); }), invalid_manifest("version")},
      {with([](Json& m) { m["version"] = "0.3.0\u202e"; }), invalid_manifest("version")},
      {with([](Json& m) {
         // The entry itself is complete and only its key differs, so this gets its own message,
         // unlike a manifest with no platforms object at all, which is a JSON error.
         m["platforms"] = {{"windows-x86_64", {{"signature", "s"}, {"url", kPackage}}}};
       }),
       invalid_manifest("no Windows build")},
      {with([](Json& m) { m["platforms"][std::string(kManifestPlatformKey)]["url"] = "https://evil.test/p"; }),
       UpdateError(UpdateErrorCode::blocked, "Blocked a request outside the update host: https://evil.test/p")},
      {with([](Json& m) { m["platforms"][std::string(kManifestPlatformKey)]["signature"] = "   "; }),
       invalid_manifest("signature")},
      {with([](Json& m) { m["platforms"][std::string(kManifestPlatformKey)]["signature"] = std::string(4'097, 's'); }),
       invalid_manifest("signature")},
  };
  // The body is cut to 200 bytes in failure output because some cases are tens of thousands of
  // bytes long.
  for (const auto& c : cases) {
    const auto release = parse_desktop_manifest(c.body, kOrigin);
    ASSERT_FALSE(release) << c.body.substr(0, 200);
    EXPECT_EQ(release.error(), c.error) << c.body.substr(0, 200);
  }
  // The limits themselves are accepted.
  EXPECT_TRUE(parse_desktop_manifest(
      with([](Json& m) { m["platforms"][std::string(kManifestPlatformKey)]["signature"] = std::string(4'096, 's'); }),
      kOrigin));
  // Trailing spaces are legal JSON whitespace, so the padding brings the text to exactly 65,536
  // bytes without changing what it says. One byte more is the first refusal above.
  std::string padded = desktop().dump();
  padded += std::string(65'536 - padded.size(), ' ');
  EXPECT_TRUE(parse_desktop_manifest(padded, kOrigin));
}

TEST(UpdateManifest, AndroidManifests) {
  const auto release = parse_android_manifest(android().dump(), kOrigin);
  ASSERT_TRUE(release) << release.error().message;
  EXPECT_EQ(release->payload,
            (UpdatePayload(AndroidPayload{"https://updates.example.com/c.apk", std::string(64, 'a'), 1000, 1002000})));
  // The extension check ignores case, yet the address is returned as written. A pubDate that is
  // not a date does not cause a refusal.
  Json upper = android();
  upper["url"] = "https://updates.example.com/C.APK";
  upper["pubDate"] = "today";
  EXPECT_EQ(std::get<AndroidPayload>(parse_android_manifest(upper.dump(), kOrigin)->payload).url,
            "https://updates.example.com/C.APK");
  // 209,715,200 is 200 * 1024 * 1024, the largest size accepted. The table below adds one byte and
  // expects too_large instead of a malformed manifest.
  Json largest = android();
  largest["size"] = 209'715'200;
  EXPECT_TRUE(parse_android_manifest(largest.dump(), kOrigin));

  auto with = [](auto change) {
    Json manifest = android();
    change(manifest);
    return manifest.dump();
  };
  // A negative or fractional size fails as JSON, but zero is a well-formed number and fails under
  // the field's own name. The versionCode 18446744073709551616 is 2^64, one more than an unsigned
  // 64-bit integer holds, so that body is written by hand. For the digest, 63 characters test the
  // length, and 63 plus a "g" have the right length but a character that is not hex.
  const struct {
    std::string body;
    UpdateError error;
  } cases[] = {
      {with([](Json& m) { m.erase("versionCode"); }), invalid_manifest("JSON")},
      {with([](Json& m) { m["size"] = -1; }), invalid_manifest("JSON")},
      {with([](Json& m) { m["size"] = 1.5; }), invalid_manifest("JSON")},
      {R"({"version":"1.2.0","versionCode":18446744073709551616,"url":"https://updates.example.com/c.apk","sha256":")" +
           std::string(64, 'a') + R"(","size":1})",
       invalid_manifest("JSON")},
      {with([](Json& m) { m["version"] = "1.2"; }), invalid_manifest("version")},
      {with([](Json& m) { m["url"] = "https://other.example.com/c.apk"; }),
       UpdateError(UpdateErrorCode::blocked,
                   "Blocked a request outside the update host: https://other.example.com/c.apk")},
      {with([](Json& m) { m["url"] = "https://updates.example.com/c.zip"; }), invalid_manifest("url")},
      {with([](Json& m) { m["sha256"] = std::string(63, 'a'); }), invalid_manifest("sha256")},
      {with([](Json& m) { m["sha256"] = std::string(63, 'a') + "g"; }), invalid_manifest("sha256")},
      {with([](Json& m) { m["size"] = 0; }), invalid_manifest("size")},
      {with([](Json& m) { m["size"] = 209'715'201; }),
       UpdateError(UpdateErrorCode::too_large, "The update is larger than 200 MB")},
      {with([](Json& m) { m["versionCode"] = 0; }), invalid_manifest("versionCode")},
  };
  for (const auto& c : cases) {
    const auto refused = parse_android_manifest(c.body, kOrigin);
    ASSERT_FALSE(refused) << c.body;
    EXPECT_EQ(refused.error(), c.error) << c.body;
  }
}

TEST(UpdateManifest, NotesAreCleanedAndDatesClippedByCharacters) {
  EXPECT_EQ(manifest_text_field(std::nullopt), "");
  // The newline of \r\n survives and its carriage return goes. A lone carriage return and a tab
  // are dropped without leaving a space, which joins b, c and d.
  EXPECT_EQ(manifest_text_field("a\r\nb\tc\rd"),
            "a\nb"
            "cd");
  // sizeof minus 1 leaves out the terminator but keeps the NUL in the middle, which a plain
  // conversion from a C string would cut at. The spaces at both ends are trimmed and the NUL,
  // U+007F and U+0085 inside are removed, leaving xyz.
  static constexpr char kControls[] = "\u00a0 x\0y\x7f\u0085z\u2028 ";
  EXPECT_EQ(manifest_text_field(std::string(kControls, sizeof kControls - 1)), "xyz");
  EXPECT_EQ(manifest_text_field("line\n\nnext\u202e"), "line\n\nnext\u202e") << "bidi marks are text, drawn as text";
  EXPECT_EQ(manifest_text_field(std::string(4'000, 'a')), std::string(4'000, 'a'));
  // The ellipsis counts towards the limit: 3,999 kept characters plus one make 4,000.
  EXPECT_EQ(manifest_text_field(std::string(5'000, 'a')), std::string(3'999, 'a') + "\u2026");
  // Each of these characters takes four bytes in UTF-8. 4,001 of them are one over the limit, so
  // 3,999 remain, or 15,996 bytes, followed by the ellipsis. Counting bytes would cut far earlier
  // and could split a character.
  std::string wide;
  for (int i = 0; i < 4'001; ++i) wide += "\U0001F600";
  const std::string clipped = manifest_text_field(wide);
  EXPECT_EQ(clipped, wide.substr(0, 3'999 * 4) + "\u2026");

  // Unlike the notes, a date keeps its surrounding whitespace, is cut without an ellipsis, and
  // stays nullopt when it is missing.
  EXPECT_EQ(clip_to_40_chars(std::nullopt), std::nullopt);
  EXPECT_EQ(clip_to_40_chars(std::string(60, 'd')), std::string(40, 'd'));
  EXPECT_EQ(clip_to_40_chars(" \tkept as it is "), " \tkept as it is ");
  // 45 characters of four bytes are 180 bytes, and the first 160 bytes must remain.
  std::string dates;
  for (int i = 0; i < 45; ++i) dates += "\U00010348";
  EXPECT_EQ(clip_to_40_chars(dates), dates.substr(0, 40 * 4)) << "40 characters, not bytes";
}

}  // namespace
}  // namespace corvane::update
