#include "lib/guards.hpp"

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>

#include <curl/curl.h>

namespace corvane {

namespace {

struct CurlUrlFree {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct CurlTextFree {
  void operator()(char* text) const { curl_free(text); }
};
using CurlText = std::unique_ptr<char, CurlTextFree>;

std::string lower(std::string_view text) {
  std::string result(text);
  std::ranges::transform(result, result.begin(), [](unsigned char c) { return std::tolower(c); });
  return result;
}

// The scheme of an absolute URL (RFC 3986: a letter, then letters, digits,
// "+", "-" or "."), lower-cased; empty when there is none.
std::string scheme_of(std::string_view url) {
  const auto colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return {};
  if (!std::isalpha(static_cast<unsigned char>(url[0]))) return {};
  for (const char c : url.substr(0, colon)) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return {};
  }
  return lower(url.substr(0, colon));
}

}  // namespace

bool is_app_origin(std::string_view url) {
  if (url.find('\0') != std::string_view::npos) return false;
  if (scheme_of(url) != kAppScheme) return false;
  std::unique_ptr<CURLU, CurlUrlFree> parsed(curl_url());
  if (!parsed) return false;
  const std::string text(url);
  if (curl_url_set(parsed.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) return false;

  char* raw = nullptr;
  if (curl_url_get(parsed.get(), CURLUPART_PORT, &raw, 0) == CURLUE_OK) {
    curl_free(raw);
    return false;  // any explicit port, even the scheme's default, is another origin
  }
  if (curl_url_get(parsed.get(), CURLUPART_USER, &raw, 0) == CURLUE_OK) {
    curl_free(raw);
    return false;
  }
  if (curl_url_get(parsed.get(), CURLUPART_HOST, &raw, 0) != CURLUE_OK) return false;
  const CurlText host(raw);
  return lower(host.get()) == kAppHost;
}

bool allow_navigation(std::string_view url) {
  if (scheme_of(url) == "blob") return is_app_origin(url.substr(url.find(':') + 1));
  return is_app_origin(url);
}

bool is_app_request_origin(std::optional<std::string_view> origin_header) {
  // An origin is serialised without path or trailing slash; anything else is not the page.
  return origin_header.has_value() && *origin_header == kAppOrigin;
}

NewWindowResponse deny_new_window(std::string_view) { return NewWindowResponse::deny; }

}  // namespace corvane
