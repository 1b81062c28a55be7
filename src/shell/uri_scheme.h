#pragma once
// Custom URI schemes answered asynchronously: the handler keeps the responder and answers later,
// from any thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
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

// A response body read piece by piece while the web view takes it, so a large file never sits
// whole in memory. Reads happen one at a time, off the main thread.
class ResponseBodyStream {
 public:
  virtual ~ResponseBodyStream() = default;
  // Reads up to `size` bytes into `buffer`: 0 at the end, none on a read error (the web view
  // then gets a cut body).
  virtual std::optional<std::size_t> read(char* buffer, std::size_t size) = 0;
};

struct UriSchemeResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;  // includes Content-Type
  std::vector<std::uint8_t> body;
  // When set, the body is read from here instead, `stream_length` bytes.
  std::shared_ptr<ResponseBodyStream> stream = nullptr;
  std::uint64_t stream_length = 0;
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
