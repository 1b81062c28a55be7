#pragma once
// The content security policy of our pages and the outside hosts it admits. The serving layer adds
// the packaged script digests to script-src of every page document it serves.

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace config {

// Outside services, by the role the pages give them. Each stands in the policy where a page uses it.
// The analytics service (usage events): its script host, its default collection endpoint, two
// further collection hosts (one in the EU) and a wildcard over each of its two domains.
inline constexpr std::string_view kAnalyticsScriptHost = "https://cloud.umami.is";
inline constexpr std::string_view kAnalyticsCollectionHost = "https://api-gateway.umami.dev";
inline constexpr std::string_view kAnalyticsFurtherCollectionHost = "https://api.umami.is";
inline constexpr std::string_view kAnalyticsEuCollectionHost = "https://eu.umami.is";
inline constexpr std::array<std::string_view, 2> kAnalyticsDomainWildcards = {"https://*.umami.is",
                                                                              "https://*.umami.dev"};
// The two public favicon services that link tiles load site icons from, in the order they are tried.
inline constexpr std::array<std::string_view, 2> kFaviconServiceHosts = {"https://icons.duckduckgo.com",
                                                                         "https://www.google.com"};
// The host of the remote notices feed.
inline constexpr std::string_view kNoticesFeedHost = "https://notices.ombrelute.app";
// The front end's development server, by its loopback address and by the local host name.
inline constexpr std::string_view kDevelopmentServerAddress = "http://127.0.0.1:3000";
inline constexpr std::string_view kDevelopmentServerHostAddress = "http://localhost:3000";

// Our own schemes: command requests, and stored tray files in both of the forms pages may name.
inline constexpr std::string_view kCommandOrigin = "ipc://localhost";
inline constexpr std::string_view kStoredFileOrigin = "http://omasset.localhost";
inline constexpr std::string_view kStoredFileScheme = "omasset:";

// A page document may carry these texts; the serving layer replaces each with a fresh nonce that it
// also adds to the matching directive.
inline constexpr std::string_view kScriptNoncePlaceholder = "__OMBRELUTE_SCRIPT_NONCE__";
inline constexpr std::string_view kStyleNoncePlaceholder = "__OMBRELUTE_STYLE_NONCE__";

struct Directive {
  std::string name;
  std::vector<std::string> sources;
};

// The policy of our pages, seven directives: default-src, script-src, style-src, img-src,
// connect-src, font-src, frame-src.
std::string configured_content_security_policy();

// The directives of `policy` in their order. Empty directives are dropped; a directive named twice
// keeps its first occurrence, as the web view does.
std::vector<Directive> parse_content_security_policy(std::string_view policy);

// The header text of `directives`: "name source source; name source".
std::string format_content_security_policy(const std::vector<Directive>& directives);

}  // namespace config
