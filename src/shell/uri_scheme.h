#pragma once
// Custom URI schemes answered asynchronously: the handler keeps the responder and answers later,
// from any thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "shell/one_shot.h"

namespace shell {

struct UriSchemeRequest {
  std::string window_label;  // the window whose page asked
  std::string method;
  std::string uri;   // the whole address, with the query
  std::string path;  // without the query
  std::vector<std::pair<std::string, std::string>> headers;
  std::vector<std::uint8_t> body;
};

struct UriSchemeResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;  // includes Content-Type
  std::vector<std::uint8_t> body;
};

// One-shot: the first respond() wins; an unanswered responder answers 500 when dropped.
class UriSchemeResponder {
 public:
  using Sink = std::function<void(UriSchemeResponse)>;
  explicit UriSchemeResponder(Sink sink);
  UriSchemeResponder() = default;
  bool respond(UriSchemeResponse response) const;

 private:
  std::shared_ptr<OneShot<UriSchemeResponse>> state_;
};

}  // namespace shell
