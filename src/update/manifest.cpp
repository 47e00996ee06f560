/*
 * Turns a manifest body into an UpdateRelease, or into the error of the first rule it breaks. Both
 * parsers follow one path: parse_body bounds the size and demands a JSON object, a
 * JsonObjectReader collects the fields, and the values are then checked one by one. The reader's
 * ok() must be asked before the collected values are relied on. The order of the checks decides
 * which error a manifest with several faults gets. Notes and dates cannot cause a refusal by their
 * content; they are cleaned or cut instead.
 */
#include "update/manifest.hpp"

#include <algorithm>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "base/unicode_text.hpp"
#include "base/utf8.hpp"
#include "update/version.hpp"

namespace corvane::update {

namespace {

constexpr std::string_view kEllipsis = "\u2026";
constexpr std::size_t kSha256HexDigits = 64;

// The fields both formats share, read in the first steps of either.
struct CommonFields {
  std::string version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
};

std::expected<JsonValue, UpdateError> parse_body(std::string_view body) {
  // The size is checked first, so an oversized body is not parsed at all.
  if (body.size() > kMaxManifestBytes) return std::unexpected(invalid_manifest("too large"));
  auto document = parse_strict_json(body);
  if (!document || !document->is_object()) return std::unexpected(invalid_manifest("JSON"));
  return std::move(*document);
}

std::expected<std::string, UpdateError> checked_version(const std::string& text) {
  // The trimmed text is both what is validated and what is returned: " 1.2.0 " becomes "1.2.0". It
  // is copied because the view points into the caller's string.
  const std::string_view trimmed = trim_unicode_white_space(text);
  if (!parse_semantic_version(trimmed)) return std::unexpected(invalid_manifest("version"));
  return std::string(trimmed);
}

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

std::string manifest_text_field(const std::optional<std::string>& notes) {
  if (!notes) return {};
  const std::string_view text = *notes;
  std::string cleaned;
  cleaned.reserve(text.size());
  for (std::size_t index = 0; index < text.size();) {
    if (text.compare(index, 2, "\r\n") == 0) {
      cleaned.push_back('\n');
      index += 2;
      continue;
    }
    const auto decoded = decode_utf8_at(text, index);
    const std::size_t length = decoded ? decoded->length : 1;
    // A malformed byte is kept at this point; it becomes U+FFFD only if the text is cut below.
    // Together with the line-break step, "a\r\nb\tc" becomes "a\nbc".
    if (!decoded || decoded->code_point == U'\n' || !is_control_character(decoded->code_point)) {
      cleaned.append(text.substr(index, length));
    }
    index += length;
  }
  // Trimming must follow the cleaning, since removing a control character can expose white space:
  // U+0001 followed by " text" first becomes " text", then "text".
  std::string trimmed(trim_unicode_white_space(cleaned));
  if (utf8_character_count(trimmed) > kMaxNotesChars) {
    // One character is left free for the ellipsis, so 4,001 characters become 3,999 plus "…",
    // again 4,000. A text of exactly 4,000 is not cut.
    trimmed = lossy_utf8_prefix(trimmed, kMaxNotesChars - 1);
    trimmed += kEllipsis;
  }
  return trimmed;
}

std::optional<std::string> clip_to_40_chars(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  // Counts characters and not bytes, so a multi-byte character is not split. The date's format is
  // not checked.
  return lossy_utf8_prefix(*text, kMaxPubDateChars);
}

std::expected<UpdateRelease, UpdateError> parse_desktop_manifest(std::string_view body, const UpdateOrigin& origin) {
  auto document = parse_body(body);
  if (!document) return std::unexpected(document.error());
  JsonObjectReader reader(*document, "manifest");
  std::string version_text = reader.required_string("version");
  const auto notes = reader.optional_string("notes");
  const auto pub_date = reader.optional_string("pub_date");
  const JsonValue& platforms = reader.required_object("platforms");
  std::optional<WindowsPayload> entry;
  // platforms is searched only once the top-level fields have proved readable. A missing platform
  // key is no error yet: entry stays empty and is reported after the version check.
  if (reader.ok()) {
    if (const auto found = platforms.find(std::string(kManifestPlatformKey)); found != platforms.end()) {
      JsonObjectReader platform(*found, "platform");
      WindowsPayload payload;
      payload.signature = platform.required_string("signature");
      payload.url = platform.required_string("url");
      // A platform entry that is present but unreadable refuses the manifest at once, ahead of the
      // version check.
      if (!platform.ok()) return std::unexpected(invalid_manifest("JSON"));
      entry = std::move(payload);
    }
  }
  if (!reader.ok()) return std::unexpected(invalid_manifest("JSON"));

  auto version = checked_version(version_text);
  if (!version) return std::unexpected(version.error());
  if (!entry) return std::unexpected(invalid_manifest("no Windows build"));
  // The address must pass the guard for the update host before a release can carry it.
  if (auto guarded = guard_update_url(origin, entry->url); !guarded) return std::unexpected(guarded.error());
  const std::string_view signature = trim_unicode_white_space(entry->signature);
  // Emptiness is judged after trimming but length before it: 4,000 characters followed by 100
  // blanks count as 4,100 bytes and are refused.
  if (signature.empty() || entry->signature.size() > kMaxSignatureBytes) {
    return std::unexpected(invalid_manifest("signature"));
  }
  // signature is a view into entry, so it is copied into the payload while entry still holds the
  // text.
  return UpdateRelease{std::move(*version), manifest_text_field(notes), clip_to_40_chars(pub_date),
                       WindowsPayload{entry->url, std::string(signature)}};
}

std::expected<UpdateRelease, UpdateError> parse_android_manifest(std::string_view body, const UpdateOrigin& origin) {
  auto document = parse_body(body);
  if (!document) return std::unexpected(document.error());
  JsonObjectReader reader(*document, "manifest");
  std::string version_text = reader.required_string("version");
  const std::uint64_t version_code = reader.required_unsigned("versionCode");
  std::string url = reader.required_string("url");
  std::string sha256 = reader.required_string("sha256");
  const std::uint64_t size = reader.required_unsigned("size");
  const auto notes = reader.optional_string("notes");
  const auto pub_date = reader.optional_string("pubDate");
  // One test covers all the fields above: any that is missing or of the wrong type gives the same
  // "JSON" error.
  if (!reader.ok()) return std::unexpected(invalid_manifest("JSON"));

  auto version = checked_version(version_text);
  if (!version) return std::unexpected(version.error());
  if (auto guarded = guard_update_url(origin, url); !guarded) return std::unexpected(guarded.error());
  // Only a lowered copy is compared, so ".APK" passes and the address keeps its spelling. The
  // ending is that of the whole address, so "a.apk?x=1" is refused.
  if (!ascii_lower(url).ends_with(".apk")) return std::unexpected(invalid_manifest("url"));
  // The length test is needed beside the digit test, since all_of is true for an empty string.
  if (sha256.size() != kSha256HexDigits || !std::all_of(sha256.begin(), sha256.end(), is_hex_digit)) {
    return std::unexpected(invalid_manifest("sha256"));
  }
  if (size == 0) return std::unexpected(invalid_manifest("size"));
  // Exactly 209,715,200 bytes still pass. One byte more gives TOO_LARGE, not MALFORMED, so the
  // page can tell a big package from a broken manifest.
  if (size > kMaxAndroidPackageBytes) {
    return std::unexpected(UpdateError(UpdateErrorCode::too_large, std::string(kOver200MbText)));
  }
  if (version_code == 0) return std::unexpected(invalid_manifest("versionCode"));
  // The hash is stored in lower case, so a digest written in capitals yields the same payload
  // text.
  return UpdateRelease{std::move(*version), manifest_text_field(notes), clip_to_40_chars(pub_date),
                       AndroidPayload{std::move(url), ascii_lower(std::move(sha256)), size, version_code}};
}

}  // namespace corvane::update
