/*
 * Builds, parses and prints the pages' content security policy as a list of named directives with
 * their sources. configured_content_security_policy assembles fixed directives, adds to
 * connect-src the origins of the build-time analytics endpoint and notices feed only where
 * https_origin_of accepts them, and prints the result with format_content_security_policy.
 * parse_content_security_policy reads such text back so the page server can extend it and print it
 * again.
 */
#include "config/content_security_policy.h"

#include <algorithm>
#include <cctype>

#include "shell/origins.h"

#ifndef OMBRELUTE_ANALYTICS_ENDPOINT
// With the setting absent the endpoint is empty, https_origin_of then yields nothing, and
// connect-src gets no analytics origin.
#define OMBRELUTE_ANALYTICS_ENDPOINT ""
#endif
#ifndef OMBRELUTE_NOTICES_FEED_URL
#define OMBRELUTE_NOTICES_FEED_URL ""
#endif

namespace config {
namespace {

constexpr std::string_view kAnalyticsEndpoint = OMBRELUTE_ANALYTICS_ENDPOINT;
// Checked at compile time, so a build given a non-https address fails instead of producing a
// policy that leaves that host out.
static_assert(kAnalyticsEndpoint.empty() || kAnalyticsEndpoint.starts_with("https://"),
              "the analytics endpoint must be an https address");
constexpr std::string_view kNoticesFeedUrl = OMBRELUTE_NOTICES_FEED_URL;
static_assert(kNoticesFeedUrl.empty() || kNoticesFeedUrl.starts_with("https://"),
              "the notices feed must be an https address");

bool is_policy_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Splits only on the five characters of is_policy_space; runs of them collapse, so " a  b " gives
// two words and an all-space text gives none.
std::vector<std::string> split_words(std::string_view text) {
  std::vector<std::string> words;
  std::size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && is_policy_space(text[at])) ++at;
    std::size_t start = at;
    while (at < text.size() && !is_policy_space(text[at])) ++at;
    if (at > start) words.emplace_back(text.substr(start, at - start));
  }
  return words;
}

}  // namespace

std::string_view analytics_endpoint() { return kAnalyticsEndpoint; }

std::string_view notices_feed_url() { return kNoticesFeedUrl; }

std::optional<std::string> https_origin_of(std::string_view address) {
  constexpr std::string_view kScheme = "https://";
  if (!address.starts_with(kScheme)) return std::nullopt;
  std::string_view rest = address.substr(kScheme.size());
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  // User information in the address would let the policy name a different host than the request.
  if (authority.empty() || authority.find('@') != std::string_view::npos) return std::nullopt;
  // Only letters, digits, '.', '-' and ':' pass, so a space, '*' or ';' rejects the address; a ';'
  // would otherwise end the directive in the printed header and begin another.
  bool plain = std::all_of(authority.begin(), authority.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '.' || c == '-' || c == ':';
  });
  if (!plain || authority.front() == ':' || authority.front() == '.') return std::nullopt;
  return std::string(kScheme) + std::string(authority);
}

std::string configured_content_security_policy() {
  std::vector<Directive> directives;
  directives.push_back({"default-src", {"'self'"}});
  directives.push_back({"script-src", {"'self'", "'unsafe-inline'", "'unsafe-eval'"}});
  directives.push_back({"style-src", {"'self'", "'unsafe-inline'"}});
  Directive images{"img-src", {"'self'", "data:", "blob:"}};
  for (std::string_view host : kFaviconServiceHosts) images.sources.emplace_back(host);
  images.sources.emplace_back(kStoredFileOrigin);
  images.sources.emplace_back(kStoredFileScheme);
  directives.push_back(std::move(images));
  Directive connections{"connect-src",
                        {"'self'", "ws:", "wss:", std::string(kDevelopmentServerAddress),
                         std::string(kDevelopmentServerHostAddress), std::string(shell::kCommandOrigin)}};
  if (std::optional<std::string> analytics = https_origin_of(analytics_endpoint())) {
    connections.sources.push_back(std::move(*analytics));
  }
  if (std::optional<std::string> feed = https_origin_of(notices_feed_url())) {
    connections.sources.push_back(std::move(*feed));
  }
  directives.push_back(std::move(connections));
  directives.push_back({"font-src", {"'self'", "data:"}});
  // The pages use no frames; a frame of our own origin could reach the page's bridge.
  directives.push_back({"frame-src", {"'none'"}});
  return format_content_security_policy(directives);
}

std::vector<Directive> parse_content_security_policy(std::string_view policy) {
  std::vector<Directive> directives;
  std::size_t at = 0;
  // Using <= and clamping end to the size makes the text after the last ';' a segment too, even
  // when empty; an empty policy yields one empty segment and no directives.
  while (at <= policy.size()) {
    std::size_t end = std::min(policy.find(';', at), policy.size());
    std::vector<std::string> words = split_words(policy.substr(at, end - at));
    at = end + 1;
    if (words.empty()) continue;
    std::string name = words.front();
    // Names are compared in lower case, so "Script-Src" and "script-src" are the same directive;
    // sources keep their case.
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    bool seen = std::any_of(directives.begin(), directives.end(),
                            [&](const Directive& directive) { return directive.name == name; });
    if (seen) continue;
    directives.push_back({std::move(name), std::vector<std::string>(words.begin() + 1, words.end())});
  }
  return directives;
}

std::string format_content_security_policy(const std::vector<Directive>& directives) {
  std::string text;
  for (const Directive& directive : directives) {
    if (!text.empty()) text += "; ";
    text += directive.name;
    for (const std::string& source : directive.sources) {
      text += ' ';
      text += source;
    }
  }
  return text;
}

}  // namespace config
