#include "shell/command.h"

#include <algorithm>

namespace shell {
namespace {

bool same_header_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::optional<std::string> header_of(const std::vector<std::pair<std::string, std::string>>& headers,
                                     std::string_view name) {
  for (const auto& [key, value] : headers)
    if (same_header_name(key, name)) return value;
  return std::nullopt;
}

}  // namespace

std::string body_too_large_error(std::string_view command, std::size_t limit) {
  return "the request body of " + std::string(command) + " is larger than " + std::to_string(limit) + " bytes";
}

std::string body_unreadable_error(std::string_view why) {
  return "the request body could not be read: " + std::string(why);
}

std::optional<std::string> RawBody::header(std::string_view name) const { return header_of(headers, name); }

std::optional<std::string> CommandRequest::header(std::string_view name) const { return header_of(headers, name); }

Answer Answer::of_json(Json value) {
  Answer a;
  a.kind = Kind::json;
  a.json = std::move(value);
  return a;
}

Answer Answer::of_bytes(std::vector<std::uint8_t> bytes) {
  Answer a;
  a.kind = Kind::bytes;
  a.bytes = std::move(bytes);
  return a;
}

Answer Answer::of_error(std::string error) {
  Answer a;
  a.kind = Kind::error;
  a.error = std::move(error);
  return a;
}

Responder::Responder(Sink sink)
    : state_(std::make_shared<OneShot<Answer>>(std::move(sink), [] {
        return Answer::of_error(std::string(kDroppedAnswer));
      })) {}

bool Responder::answer(Answer answer) const { return state_ && state_->deliver(std::move(answer)); }

bool Responder::settle(Result<Json> result) const {
  if (result.ok()) return resolve(std::move(result).value());
  return reject(result.error());
}

bool Responder::answered() const { return state_ && state_->delivered(); }

}  // namespace shell
