/*
 * Parses versions of the form major.minor.patch with optional pre-release and build parts, and
 * orders them. parse_version() forgives outer white space and a leading v before it calls
 * parse_semantic_version(), which forgives neither; compare_versions() then goes from the core
 * numbers to the pre-release and last to the build. current_version_code() calls the strict parser
 * directly and folds the core into one number.
 */
#include "update/version.hpp"

#include <algorithm>

#include "base/decimal.hpp"
#include "base/unicode_text.hpp"

namespace corvane::update {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_identifier_char(char c) { return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-'; }
bool is_numeric(std::string_view text) { return !text.empty() && std::all_of(text.begin(), text.end(), is_digit); }

// A numeric part of the core: "0" or digits without a leading zero, within 64 bits.
std::optional<std::uint64_t> parse_number(std::string_view text) {
  if (!is_numeric(text) || (text.size() > 1 && text.front() == '0')) return std::nullopt;
  return parse_unsigned_decimal(text);
}

// Dot-separated identifiers; `strict_numbers` refuses leading zeros in
// numeric ones (pre-release), build metadata allows them.
std::optional<std::vector<std::string>> parse_identifiers(std::string_view text, bool strict_numbers) {
  std::vector<std::string> identifiers;
  for (;;) {
    const auto dot = text.find('.');
    // Without a dot, find answers npos and substr takes the rest as the last identifier. An empty
    // part is refused, which covers an empty text, doubled dots and a trailing dot.
    const std::string_view part = text.substr(0, dot);
    if (part.empty() || !std::all_of(part.begin(), part.end(), is_identifier_char)) return std::nullopt;
    if (strict_numbers && is_numeric(part) && part.size() > 1 && part.front() == '0') return std::nullopt;
    identifiers.emplace_back(part);
    if (dot == std::string_view::npos) return identifiers;
    text.remove_prefix(dot + 1);
  }
}

// Numeric identifiers by value (of any length), below alphanumeric ones,
// which compare as ASCII text.
std::strong_ordering compare_identifier(std::string_view a, std::string_view b) {
  const bool a_numeric = is_numeric(a);
  const bool b_numeric = is_numeric(b);
  if (a_numeric && b_numeric) {
    const auto significant = [](std::string_view text) {
      const auto first = text.find_first_not_of('0');
      return first == std::string_view::npos ? std::string_view() : text.substr(first);
    };
    const std::string_view x = significant(a);
    const std::string_view y = significant(b);
    // With leading zeros gone, the longer number is the larger, so 10 ranks above 9 without
    // converting either and without overflow.
    if (x.size() != y.size()) return x.size() <=> y.size();
    if (const auto order = x.compare(y) <=> 0; order != 0) return order;
    return a.size() <=> b.size();  // "01" and "1" in build metadata: still not equal
  }
  if (a_numeric != b_numeric) return a_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

std::strong_ordering compare_lists(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  for (std::size_t index = 0; index < a.size() && index < b.size(); ++index) {
    if (const auto order = compare_identifier(a[index], b[index]); order != 0) return order;
  }
  // When the shared identifiers are equal the longer list wins: alpha.1 ranks above alpha.
  return a.size() <=> b.size();
}

}  // namespace

std::optional<SemanticVersion> parse_semantic_version(std::string_view text) {
  std::optional<std::vector<std::string>> build = std::vector<std::string>();
  // The build part is cut off first because it may contain a dash: in 1.2.3+a-b the dash starts no
  // pre-release. An empty list means the part is absent, while a plus sign with nothing after it
  // is refused.
  if (const auto plus = text.find('+'); plus != std::string_view::npos) {
    build = parse_identifiers(text.substr(plus + 1), false);
    if (!build) return std::nullopt;
    text = text.substr(0, plus);
  }
  std::optional<std::vector<std::string>> pre_release = std::vector<std::string>();
  // Splits at the first dash, so later ones belong to the identifiers: 1.0.0-rc-1 has the
  // pre-release rc-1.
  if (const auto dash = text.find('-'); dash != std::string_view::npos) {
    pre_release = parse_identifiers(text.substr(dash + 1), true);
    if (!pre_release) return std::nullopt;
    text = text.substr(0, dash);
  }
  const auto first_dot = text.find('.');
  if (first_dot == std::string_view::npos) return std::nullopt;
  const auto second_dot = text.find('.', first_dot + 1);
  if (second_dot == std::string_view::npos) return std::nullopt;
  const auto major = parse_number(text.substr(0, first_dot));
  const auto minor = parse_number(text.substr(first_dot + 1, second_dot - first_dot - 1));
  const auto patch = parse_number(text.substr(second_dot + 1));
  if (!major || !minor || !patch) return std::nullopt;
  return SemanticVersion{*major, *minor, *patch, std::move(*pre_release), std::move(*build)};
}

std::strong_ordering compare_versions(const SemanticVersion& a, const SemanticVersion& b) {
  if (const auto order = std::tie(a.major, a.minor, a.patch) <=> std::tie(b.major, b.minor, b.patch); order != 0) {
    return order;
  }
  // A version without pre-release ranks above the same one with a pre-release.
  if (a.pre_release.empty() != b.pre_release.empty()) {
    return a.pre_release.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  }
  if (const auto order = compare_lists(a.pre_release, b.pre_release); order != 0) return order;
  // Build metadata breaks the last tie, so 1.0.0+2 ranks above 1.0.0+1, and both above 1.0.0;
  // is_newer_version() therefore counts such a rebuild as newer.
  return compare_lists(a.build, b.build);
}

std::expected<SemanticVersion, UpdateError> parse_version(std::string_view text) {
  std::string_view trimmed = trim_unicode_white_space(text);
  while (trimmed.starts_with('v')) trimmed.remove_prefix(1);
  if (auto version = parse_semantic_version(trimmed)) return std::move(*version);
  // The message quotes the text as it came in, not the trimmed form that was parsed.
  return std::unexpected(UpdateError(UpdateErrorCode::malformed,
                                     std::string(kNotAVersionPrefix) + lossy_utf8_prefix(text, kVersionTextChars)));
}

std::expected<bool, UpdateError> is_newer_version(std::string_view remote, std::string_view current) {
  auto remote_version = parse_version(remote);
  if (!remote_version) return std::unexpected(remote_version.error());
  auto current_version = parse_version(current);
  if (!current_version) return std::unexpected(current_version.error());
  return compare_versions(*remote_version, *current_version) == std::strong_ordering::greater;
}

bool version_differs(std::string_view running, std::string_view release) {
  const auto a = parse_version(running);
  const auto b = parse_version(release);
  // If either text is no version, the raw texts are compared, so dev against 1.0.0 differs.
  // Otherwise v1.0.0 and 1.0.0 are the same, and an older release differs as much as a newer one.
  if (!a || !b) return running != release;
  return !(*a == *b);
}

std::expected<std::uint64_t, UpdateError> current_version_code(std::string_view text) {
  // Nothing is trimmed here, so v2.3.4 is an error. 2.3.4 gives 2 * 1,000,000 + 3 * 1,000 + 4 =
  // 2,003,004; pre-release and build do not count.
  const auto version = parse_semantic_version(text);
  constexpr std::uint64_t kMajorStep = 1'000'000;
  constexpr std::uint64_t kMinorStep = 1'000;
  std::uint64_t code = 0;
  // The product for minor can wrap, which unsigned arithmetic allows; the division test after it
  // then refuses the value. The checked calls refuse the other overflows.
  if (!version || __builtin_mul_overflow(version->major, kMajorStep, &code) ||
      __builtin_add_overflow(code, version->minor * kMinorStep, &code) || version->minor > UINT64_MAX / kMinorStep ||
      __builtin_add_overflow(code, version->patch, &code)) {
    return std::unexpected(UpdateError(UpdateErrorCode::malformed, std::string(kNotAVersionText)));
  }
  return code;
}

}  // namespace corvane::update
