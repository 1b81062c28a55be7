#pragma once
// The content security policy of our pages and the outside hosts it admits. The serving layer adds
// the packaged script digests to script-src of every page document it serves.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace config {

// Outside services, by the role the pages give them. Each stands in the policy where a page uses it.
// The analytics collect endpoint is a build setting (OMBRELUTE_ANALYTICS_ENDPOINT, the same setting
// the front end's export reads), empty by default: then the policy admits no analytics host at all.
// No analytics script host is ever admitted: the program loads no code from the network.
std::string_view analytics_endpoint();
// The notices feed's address is a build setting too (OMBRELUTE_NOTICES_FEED_URL, read by both sides),
// empty by default: then the pages show their built-in notices and the policy admits no feed host.
std::string_view notices_feed_url();

// The two public favicon services that link tiles load site icons from, in the order they are tried.
inline constexpr std::array<std::string_view, 2> kFaviconServiceHosts = {"https://icons.duckduckgo.com",
                                                                         "https://www.google.com"};
// The front end's development server, by its loopback address and by the local host name.
inline constexpr std::string_view kDevelopmentServerAddress = "http://127.0.0.1:3000";
inline constexpr std::string_view kDevelopmentServerHostAddress = "http://localhost:3000";

// Stored tray files, in both of the forms pages may name them.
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

// The origin ("https://host" or "https://host:port") of an https address with a host; nothing for
// any other address, which the policy then does not admit.
std::optional<std::string> https_origin_of(std::string_view address);

// The policy of our pages, seven directives: default-src, script-src, style-src, img-src,
// connect-src, font-src, frame-src.
std::string configured_content_security_policy();

// The directives of `policy` in their order. Empty directives are dropped; a directive named twice
// keeps its first occurrence, as the web view does.
std::vector<Directive> parse_content_security_policy(std::string_view policy);

// The header text of `directives`: "name source source; name source".
std::string format_content_security_policy(const std::vector<Directive>& directives);

}  // namespace config
