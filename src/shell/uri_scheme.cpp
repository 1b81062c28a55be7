#include "shell/uri_scheme.h"

namespace shell {

UriSchemeResponder::UriSchemeResponder(Sink sink)
    : state_(std::make_shared<OneShot<UriSchemeResponse>>(std::move(sink), [] {
        return UriSchemeResponse{500, {{"Content-Type", "text/plain"}}, {}};
      })) {}

bool UriSchemeResponder::respond(UriSchemeResponse response) const {
  return state_ && state_->deliver(std::move(response));
}

}  // namespace shell
